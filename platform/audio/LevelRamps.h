#pragma once

#include "AudioLibrary.h"

#include <cmath>

// A level that glides to its target at a steady rate in decibels: a geometric progression of
// gains, one step per frame, so no power is taken per sample. A new target restarts the glide
// from wherever the level is. Used on the audio thread only.
class DecibelRamp
{
public:
    explicit DecibelRamp(int glideFrames = 0, double gain = 1.0)
        : m_glideFrames(glideFrames)
        , m_gain(gain)
        , m_target(gain)
    { }

    // Runs on the audio thread.
    void jumpTo(double gain)
    {
        m_gain = m_target = gain;
        m_framesLeft = 0;
    }

    // Runs on the audio thread.
    void glideTo(double gain)
    {
        m_target = gain;
        m_framesLeft = m_glideFrames;
        m_ratio = std::pow(gain / m_gain, 1.0 / m_glideFrames);
    }

    // Runs on the audio thread.
    void finish() { jumpTo(m_target); }

    // The gain for the coming frame; then one step on. Runs on the audio thread.
    double next()
    {
        const double gain = m_gain;
        if (m_framesLeft > 0) {
            m_gain = --m_framesLeft == 0 ? m_target : m_gain * m_ratio;
        }
        return gain;
    }

    double current() const { return m_gain; }
    double target() const { return m_target; }
    bool gliding() const { return m_framesLeft > 0; }

private:
    int m_glideFrames;
    double m_gain;
    double m_target;
    double m_ratio = 1.0;
    int m_framesLeft = 0;
};

// A level that moves to its target in a straight line over a fixed, short number of frames.
// Used on the audio thread only.
class LinearRamp
{
public:
    explicit LinearRamp(int frames, float value = 1.0F)
        : m_frames(frames)
        , m_value(value)
        , m_target(value)
    { }

    // Runs on the audio thread.
    void moveTo(float target)
    {
        m_target = target;
        m_framesLeft = m_frames;
        m_step = (target - m_value) / static_cast<float>(m_frames);
    }

    // The value for the coming frame; then one step on. Runs on the audio thread.
    float next()
    {
        const float value = m_value;
        if (m_framesLeft > 0) {
            m_value = --m_framesLeft == 0 ? m_target : m_value + m_step;
        }
        return value;
    }

    float target() const { return m_target; }
    bool moving() const { return m_framesLeft > 0; }

private:
    int m_frames;
    float m_value;
    float m_target;
    float m_step = 0.0F;
    int m_framesLeft = 0;
};
