#include "AudioEngine.h"
#include "BackgroundWork.h"
#include "Mixer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <random>
#include <sndfile.h>
#include <vector>

namespace {

// Fixtures are made once and kept between runs: a 10-minute MP3 takes lame a while.
QString benchFolder()
{
    QString folder = QDir::tempPath() + QStringLiteral("/velodeck-audio-bench");
    QDir().mkpath(folder);
    return folder;
}

// Music-like material for the encoder: two drifting tones over soft noise.
bool writeSource(const QString &path, int seconds)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        return false;
    }
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> spread(-0.1F, 0.1F);
    std::vector<float> block(2 * 4410);
    for (int64_t frame = 0; frame < int64_t {seconds} * 44100; frame += 4410) {
        for (int i = 0; i < 4410; ++i) {
            const double t = static_cast<double>(frame + i) / 44100;
            const auto tone = static_cast<float>(
                0.3 * std::sin(2 * std::numbers::pi * (220 + 20 * std::sin(t)) * t)
                + 0.2 * std::sin(2 * std::numbers::pi * 1330 * t));
            block[2 * static_cast<size_t>(i)] = tone + spread(noise);
            block[2 * static_cast<size_t>(i) + 1] = tone + spread(noise);
        }
        sf_writef_float(file, block.data(), 4410);
    }
    return sf_close(file) == 0;
}

// A 192 kbps 44.1 kHz MP3 of `seconds`, or the one named by VELODECK_BENCH_MP3.
QString mp3Of(int seconds)
{
    QString given = qEnvironmentVariable("VELODECK_BENCH_MP3");
    if (seconds == 60 && !given.isEmpty()) {
        return given;
    }
    QString mp3 = benchFolder() + QStringLiteral("/bench-%1s.mp3").arg(seconds);
    if (QFileInfo::exists(mp3)) {
        return mp3;
    }
    const QString wav = benchFolder() + QStringLiteral("/source.wav");
    if (!writeSource(wav, seconds)) {
        return {};
    }
    const int result = QProcess::execute(QStringLiteral("lame"),
        {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), wav, mp3});
    QFile::remove(wav);
    return result == 0 ? mp3 : QString();
}

// Two decks of 192 kbps 44.1 kHz MP3 rendered by hand: decoding, resampling where the rate asks,
// feeding and mixing, one second of sound per iteration. Compare with `mpg123 -t`
// (compare_decode.sh).
void BM_RenderTwoMp3Decks(benchmark::State &state)
{
    const QString mp3 = mp3Of(60);
    if (mp3.isEmpty()) {
        state.SkipWithError("lame could not make the MP3");
        return;
    }
    // At 48 kHz every frame goes through the resampler; at 44.1 kHz, the device's rate, none does.
    const int rate = static_cast<int>(state.range(0));
    AudioEngine engine(AudioEngine::Output::HandDriven, rate);
    QWidget window;
    std::unique_ptr<Deck> decks[] = {engine.makeDeck(&window), engine.makeDeck(&window)};
    for (auto &deck : decks) {
        deck->setFileName(mp3);
        deck->setVolume(-600);
        deck->Play();
    }
    std::vector<float> out(2 * static_cast<size_t>(rate));
    for (auto _ : state) {
        engine.render(out.data(), rate);
        benchmark::DoNotOptimize(out.data());
        if (decks[0]->CurrentPosition() == decks[0]->Duration()) {
            state.PauseTiming();
            for (auto &deck : decks) {
                deck->setCurrentPosition(0);
                deck->Play();
            }
            state.ResumeTiming();
        }
    }
    state.counters["deck_seconds_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTwoMp3Decks)
    ->Arg(48000)
    ->Arg(AudioEngine::kDeviceRate)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the output does for 512 frames with both decks playing and both gains gliding: read two
// rings, ramp, sum, apply the master level, keep the blocks' snapshots, release what was heard.
// Each iteration also writes the 2 x 512 frames a feeder would have queued (BM_RingRefill512 alone
// shows that part).
void BM_MixCallback512(benchmark::State &state)
{
    Mixer mixer(48000);
    std::vector<float> source(2 * 512, 0.25F);
    for (int i = 0; i < Mixer::kDecks; ++i) {
        DeckChannel &channel = mixer.channel(i);
        channel.requestSegment(1);
        channel.publishSegment(1, 0);
        channel.setPlaying(true);
        channel.ring().write(source.data(), 512);
    }
    mixer.setMasterLevel(0.2F);
    std::vector<float> out(2 * 512);
    int64_t frames = 0;
    for (auto _ : state) {
        if (frames % 48000 < 512) {
            // A fader step a second, as the auto-mix gives them.
            const int level = static_cast<int>((frames / 48000) % 40) * -100;
            mixer.channel(0).setVolume(level, DeckVolumeHandoff::DeckIs::Playing);
            mixer.channel(1).setVolume(kMinDeckVolume - level, DeckVolumeHandoff::DeckIs::Playing);
        }
        for (int i = 0; i < Mixer::kDecks; ++i) {
            mixer.channel(i).ring().write(source.data(), 512);
        }
        mixer.render(out.data(), 512);
        // Heard at once, as if the server held nothing: the rings' room goes back to the feeders.
        mixer.heard(mixer.mixedFrames(), false);
        benchmark::DoNotOptimize(out.data());
        frames += 512;
    }
}
BENCHMARK(BM_MixCallback512)->Unit(benchmark::kMicrosecond);

void BM_RingRefill512(benchmark::State &state)
{
    Mixer mixer(48000);
    std::vector<float> source(2 * 512, 0.25F);
    for (auto _ : state) {
        for (int i = 0; i < Mixer::kDecks; ++i) {
            SpscRingBuffer &ring = mixer.channel(i).ring();
            ring.write(source.data(), 512);
            ring.consume(512);
        }
    }
}
BENCHMARK(BM_RingRefill512)->Unit(benchmark::kMicrosecond);

// Putting FileName of a 10-minute MP3: open, find its format and scan it for the exact length.
void BM_SetFileNameTenMinuteMp3(benchmark::State &state)
{
    const QString mp3 = mp3Of(600);
    if (mp3.isEmpty()) {
        state.SkipWithError("lame could not make the MP3");
        return;
    }
    AudioEngine engine(AudioEngine::Output::HandDriven, 48000);
    QWidget window;
    std::unique_ptr<Deck> deck = engine.makeDeck(&window);
    for (auto _ : state) {
        deck->setFileName(mp3);
        benchmark::DoNotOptimize(deck->Duration());
    }
    state.counters["duration_s"] = deck->Duration();
}
BENCHMARK(BM_SetFileNameTenMinuteMp3)->Unit(benchmark::kMillisecond);

// A 128 kbps MP3 of `seconds` without a tag, made from copies of one untagged second: libmpg123
// can learn its length only by counting its frames.
QString untaggedMp3Of(int seconds)
{
    QString mp3 = benchFolder() + QStringLiteral("/untagged-%1s.mp3").arg(seconds);
    if (QFileInfo::exists(mp3)) {
        return mp3;
    }
    const QString wav = benchFolder() + QStringLiteral("/second.wav");
    const QString second = benchFolder() + QStringLiteral("/untagged-second.mp3");
    if (!writeSource(wav, 1)
        || QProcess::execute(QStringLiteral("lame"),
               {QStringLiteral("--quiet"), QStringLiteral("-t"), QStringLiteral("-b"),
                   QStringLiteral("128"), wav, second})
            != 0) {
        return {};
    }
    QFile source(second);
    QFile out(mp3 + QStringLiteral(".part"));
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        return {};
    }
    const QByteArray frames = source.readAll();
    for (int i = 0; i < seconds; ++i) {
        if (out.write(frames) != frames.size()) {
            return {};
        }
    }
    out.close();
    return QFile::rename(out.fileName(), mp3) ? mp3 : QString();
}

// Putting FileName of a 3-hour MP3 without a tag: what the GUI thread waits for (open, format and
// a first length from the frame headers), and, as a counter, how long after that the count in
// the background has the exact length.
void BM_SetFileNameThreeHourMp3WithoutATag(benchmark::State &state)
{
    const QString mp3 = untaggedMp3Of(3 * 3600);
    if (mp3.isEmpty()) {
        state.SkipWithError("lame could not make the MP3");
        return;
    }
    AudioEngine engine(AudioEngine::Output::HandDriven, 48000);
    QWidget window;
    std::unique_ptr<Deck> deck = engine.makeDeck(&window);
    double exactAfterMs = 0;
    for (auto _ : state) {
        deck->setFileName(mp3);
        benchmark::DoNotOptimize(deck->Duration());
        state.PauseTiming();
        QElapsedTimer counting;
        counting.start();
        engine.backgroundWork().waitForIdle(60000);
        exactAfterMs += static_cast<double>(counting.elapsed());
        state.ResumeTiming();
    }
    state.counters["exact_after_ms"] = exactAfterMs / static_cast<double>(state.iterations());
    state.counters["duration_s"] = deck->Duration();
}
BENCHMARK(BM_SetFileNameThreeHourMp3WithoutATag)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // The decks' panels are widgets; no screen is needed to measure the sound.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
