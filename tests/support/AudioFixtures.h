#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

// Readable failure messages for paths.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class AudioEngine;

// Media files made at test time, in one folder per test program.
namespace fixtures {

// The folder every fixture of this test program goes in; removed at exit.
QString folder();
QString pathFor(const QString &name);

// A sample of channel `channel` at frame `frame`.
using Signal = std::function<float(int64_t frame, int channel)>;

// Writes a sound file with libsndfile; `format` is a libsndfile format (WAV float by default).
bool writeSound(const QString &path, int rate, int channels, int64_t frames, const Signal &signal,
    int format = 0);
// A sine of `frequency` Hz at `amplitude` on every channel.
Signal sine(double frequency, int rate, double amplitude = 0.5);
// A level that never moves.
Signal constant(float value);

bool writeBytes(const QString &path, const QByteArray &bytes);
bool writeText(const QString &path, const QString &text);

// lame is there to make MP3s with.
bool haveLame();
// Encodes a WAV into an MP3 with lame and the given options.
bool encodeMp3(const QString &wav, const QString &mp3, const QStringList &options = {});
// A 192 kbps MP3 of a sine, made once per test program and then reused.
QString mp3Tone(const QString &name, int rate, double seconds, double frequency,
    const QStringList &options = {});

// An MP3 made of `copies` times the frames of `mp3`, which must hold no tag (lame's "-t"): a long
// file without a tag, made in a moment. Made once per test program and then reused.
QString concatenatedMp3(const QString &name, const QString &mp3, int copies);

// The frames a plain libmpg123 decode of the whole file gives, in order from its start: with the
// trimming of the encoder's tag or without; -1 when libmpg123 cannot open it. A figure of the
// library's alone, to check the player's MP3 decoder against.
int64_t mpg123DecodedFrames(const QString &path, bool gapless);

// Renders `frames` frames from a hand-driven engine.
std::vector<float> render(AudioEngine &engine, int64_t frames);

// The amplitude of the `frequency` component of one channel (Goertzel). With a whole number of
// periods in the window the estimate is exact for a steady sine, and the mean amplitude for a
// slowly changing one.
double toneAmplitude(const std::vector<float> &stereo, size_t firstFrame, size_t frames,
    int channel, double frequency, int rate);

double toDb(double amplitude);

} // namespace fixtures
