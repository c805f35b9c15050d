/*
 * Makes the sound files that tests play and measures what comes out of a decoder or the engine. A
 * generator function gives samples by frame number, a writer stores them through libsndfile, and
 * lame turns the WAV into an MP3 that can be repeated into a longer one. Paths built here share
 * one temporary folder, where a finished MP3 is found again by name. Failures come back as false,
 * an empty path or -1, so the caller has to check.
 */
#include "AudioFixtures.h"

#include "AudioEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <mpg123.h>
#include <numbers>
#include <sndfile.h>

namespace fixtures {

QString folder()
{
    // Created on the first call; the X's become random characters, so test programs running side
    // by side get separate folders.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velodeck-audio-XXXXXX"));
    return dir.path();
}

QString pathFor(const QString &name)
{
    return folder() + u'/' + name;
}

bool writeSound(
    const QString &path, int rate, int channels, int64_t frames, const Signal &signal, int format)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format != 0 ? format : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    QDir().mkpath(QFileInfo(path).absolutePath());
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        return false;
    }
    std::vector<float> block(static_cast<size_t>(4096 * channels));
    bool ok = true;
    // Goes block by block: 10000 frames are written as 4096, 4096 and 1808. The generator gets the
    // absolute frame, so a sine keeps its phase across blocks.
    for (int64_t done = 0; done < frames && ok;) {
        const int64_t count = std::min<int64_t>(4096, frames - done);
        for (int64_t i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                block[static_cast<size_t>(i * channels + c)] = signal(done + i, c);
            }
        }
        ok = sf_writef_float(file, block.data(), count) == count;
        done += count;
    }
    // The close stands first so that it also runs after a failed write.
    return sf_close(file) == 0 && ok;
}

Signal sine(double frequency, int rate, double amplitude)
{
    return [=](int64_t frame, int) {
        return static_cast<float>(amplitude
            * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(frame) / rate));
    };
}

Signal constant(float value)
{
    return [value](int64_t, int) { return value; };
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

bool writeText(const QString &path, const QString &text)
{
    return writeBytes(path, text.toUtf8());
}

bool haveLame()
{
    return !QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty();
}

bool encodeMp3(const QString &wav, const QString &mp3, const QStringList &options)
{
    QProcess lame;
    lame.start(QStringLiteral("lame"),
        QStringList {QStringLiteral("--quiet")} + options + QStringList {wav, mp3});
    return lame.waitForFinished(120000) && lame.exitStatus() == QProcess::NormalExit
        && lame.exitCode() == 0 && QFileInfo(mp3).size() > 0;
}

QString mp3Tone(
    const QString &name, int rate, double seconds, double frequency, const QStringList &options)
{
    QString mp3 = pathFor(name);
    // The name is the only key: a call with another rate, length or frequency needs another name,
    // or it gets the earlier file.
    if (QFileInfo::exists(mp3)) {
        return mp3;
    }
    const QString wav = pathFor(name + QStringLiteral(".source.wav"));
    const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
    if (!writeSound(wav, rate, 2, frames, sine(frequency, rate), SF_FORMAT_WAV | SF_FORMAT_PCM_16)
        || !encodeMp3(
            wav, mp3, QStringList {QStringLiteral("-b"), QStringLiteral("192")} + options)) {
        return {};
    }
    return mp3;
}

QString concatenatedMp3(const QString &name, const QString &mp3, int copies)
{
    QString path = pathFor(name);
    if (QFileInfo::exists(path)) {
        return path;
    }
    QFile source(mp3);
    // An empty path is what a failed mp3Tone returns, so its result can be passed straight in.
    if (mp3.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray frames = source.readAll();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (frames.isEmpty() || !out.open(QIODevice::WriteOnly)) {
        return {};
    }
    for (int i = 0; i < copies; ++i) {
        if (out.write(frames) != frames.size()) {
            // A partial file left here would pass the exists check of the next call and be reused.
            out.remove();
            return {};
        }
    }
    return path;
}

int64_t mpg123DecodedFrames(const QString &path, bool gapless)
{
    mpg123_init();
    mpg123_handle *handle = mpg123_new(nullptr, nullptr);
    if (!handle) {
        return -1;
    }
    mpg123_param(handle, gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Stereo float at any rate: what comes out is counted in whole frames of it.
    int64_t frames = -1;
    if (mpg123_format_none(handle) == MPG123_OK
        && mpg123_format2(handle, 0, MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK
        && mpg123_open(handle, QFile::encodeName(path).constData()) == MPG123_OK) {
        std::vector<unsigned char> block(65536);
        frames = 0;
        // MPG123_NEW_FORMAT only announces the output format, so reading goes on. The end of the
        // file or an error ends the loop, after the bytes of that last read are counted.
        for (int result = MPG123_OK; result == MPG123_OK || result == MPG123_NEW_FORMAT;) {
            size_t done = 0;
            result = mpg123_read(handle, block.data(), block.size(), &done);
            // A stereo float frame takes 8 bytes, so a full block of 65536 bytes is 8192 frames.
            frames += static_cast<int64_t>(done / (2 * sizeof(float)));
        }
    }
    mpg123_delete(handle);
    return frames;
}

std::vector<float> render(AudioEngine &engine, int64_t frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    engine.render(out.data(), static_cast<int>(frames));
    return out;
}

// The caller keeps firstFrame + frames within the buffer and frames above 0; neither is checked.
// At 48000 Hz a 1000 Hz period is 48 frames, so 4800 frames hold 100 whole periods.
double toneAmplitude(const std::vector<float> &stereo, size_t firstFrame, size_t frames,
    int channel, double frequency, int rate)
{
    const double omega = 2 * std::numbers::pi * frequency / rate;
    const double coefficient = 2 * std::cos(omega);
    double previous = 0;
    double beforePrevious = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double sample = stereo[2 * (firstFrame + i) + static_cast<size_t>(channel)];
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double real = previous - beforePrevious * std::cos(omega);
    const double imaginary = beforePrevious * std::sin(omega);
    // A sine of amplitude A sums to A * frames / 2: 0.5 over 4800 frames gives 1200, and 2 * 1200
    // / 4800 is 0.5 again.
    return 2 * std::hypot(real, imaginary) / static_cast<double>(frames);
}

double toDb(double amplitude)
{
    // The floor keeps silence finite, at -240 dB, where log10(0) would be minus infinity.
    return 20 * std::log10(std::max(amplitude, 1e-12));
}

} // namespace fixtures
