#pragma once

#include "../VolumeComponent.h"
#include "AudioLibrary.h"

#include <QString>
#include <optional>

struct EngineCore;

// The master level of the program's own output (never the system mixer): level / volmax() as a
// linear amplitude factor, heard at once.
class OutputVolume : public VolumeComponent
{
public:
    explicit OutputVolume(EngineCore &core);

    // A text that is not a plain decimal number leaves the level as it was.
    void SetLevel(const QString &level) override;

    float factor() const { return m_factor; }

    // The level a text stands for, or nothing: digits, optionally a point and more digits.
    static std::optional<double> parseLevel(const QString &text);

private:
    EngineCore &m_core;
    float m_factor = 1.0F;
};
