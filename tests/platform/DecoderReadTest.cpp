#include "AudioFileOpener.h"
#include "AudioFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

using namespace fixtures;

namespace {

struct Source
{
    const char *what;
    std::function<QString()> make; // empty path: cannot be made here
    // The length it must have, found without the decoder under test: from what the fixture was
    // made with, or from a plain read of it by the library alone.
    std::function<int64_t(const QString &path)> frames;
};

// As many frames as the fixture was made with.
std::function<int64_t(const QString &)> made(int64_t frames)
{
    return [frames](const QString &) { return frames; };
}

// A plain read of the whole file by libsndfile, in order from its start, without a seek.
int64_t readInOrder(const QString &path)
{
    SF_INFO info {};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        return -1;
    }
    std::vector<float> block(4096 * static_cast<size_t>(info.channels));
    int64_t frames = 0;
    for (sf_count_t got = 0; (got = sf_readf_float(file, block.data(), 4096)) > 0;) {
        frames += got;
    }
    sf_close(file);
    return frames;
}

// A plain decode by libmpg123, every frame's samples with no trimming: no tag trims them, or the
// tag is broken and the decoder trusts none of it.
int64_t everyMpegFrame(const QString &path)
{
    return mpg123DecodedFrames(path, false);
}

QString soundFile(const QString &name, int rate, int channels, int64_t frames, int format)
{
    QString path = pathFor(QStringLiteral("read/") + name);
    if (!QFileInfo::exists(path)) {
        writeSound(path, rate, channels, frames, sine(440, rate), format);
    }
    return path;
}

// An MP3 made by lame with the given options, from a sine at full scale; VBR at a low quality
// gives the small frames that lean on the bit reservoir.
QString lameFile(const QString &name, int rate, int channels, const QStringList &options)
{
    if (!haveLame()) {
        return {};
    }
    QString mp3 = pathFor(QStringLiteral("read/") + name);
    if (!QFileInfo::exists(mp3)) {
        const QString wav = mp3 + QStringLiteral(".source.wav");
        writeSound(
            wav, rate, channels, 3 * rate, sine(440, rate, 1.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        if (!encodeMp3(wav, mp3, options)) {
            return {};
        }
    }
    return mp3;
}

// An MPEG layer II file made by twolame, from a sine at half scale.
QString twolameFile(const QString &name, int rate)
{
    if (QStandardPaths::findExecutable(QStringLiteral("twolame")).isEmpty()) {
        return {};
    }
    QString mp2 = pathFor(QStringLiteral("read/") + name);
    if (!QFileInfo::exists(mp2)) {
        const QString wav = mp2 + QStringLiteral(".source.wav");
        writeSound(wav, rate, 2, 3 * rate, sine(440, rate), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QProcess twolame;
        twolame.start(QStringLiteral("twolame"),
            {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), wav, mp2});
        if (!twolame.waitForFinished(60000) || twolame.exitCode() != 0) {
            return {};
        }
    }
    return mp2;
}

// Writes bits most significant first.
class BitWriter
{
public:
    void put(unsigned value, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit) {
            if (m_used % 8 == 0) {
                m_bytes.append('\0');
            }
            if ((value >> bit) & 1U) {
                m_bytes.back() = static_cast<char>(m_bytes.back() | (0x80 >> (m_used % 8)));
            }
            ++m_used;
        }
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int m_used = 0;
};

// MPEG 1 layer I, 48 kHz stereo at 64 kb/s: frames of 64 bytes and 384 samples, no padding. No
// encoder for layer I is packaged, so the frames are written here: the lowest subband of each
// channel carries a square wave of 4-bit samples, every other subband is silent.
constexpr int kLayerOneFrameSamples = 384;

QString layerOneFile(const QString &name, int frames)
{
    QByteArray stream;
    for (int frame = 0; frame < frames; ++frame) {
        BitWriter bits;
        bits.put(0xfff, 12); // sync
        bits.put(1, 1); // MPEG 1
        bits.put(3, 2); // layer I
        bits.put(1, 1); // no CRC
        bits.put(2, 4); // 64 kb/s
        bits.put(1, 2); // 48 kHz
        bits.put(0, 2); // no padding, private bit clear
        bits.put(0, 8); // stereo, no mode extension, copyright, original or emphasis
        for (int subband = 0; subband < 32; ++subband) {
            for (int channel = 0; channel < 2; ++channel) {
                bits.put(subband == 0 ? 3 : 0, 4); // 4 bits a sample in subband 0
            }
        }
        bits.put(12, 6); // the scale factors of subband 0
        bits.put(12, 6);
        for (int sample = 0; sample < 12; ++sample) {
            const unsigned code = (frame + sample / 6) % 2 ? 0x2 : 0xd;
            bits.put(code, 4);
            bits.put(code, 4);
        }
        QByteArray bytes = bits.bytes();
        bytes.resize(64, '\0');
        stream += bytes;
    }
    QString path = pathFor(QStringLiteral("read/") + name);
    writeBytes(path, stream);
    return path;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of `source`, changed by `change`; empty when the source cannot be made here.
QString changed(
    const QString &name, const QString &source, const std::function<void(QByteArray &)> &change)
{
    if (source.isEmpty()) {
        return {};
    }
    QByteArray bytes = contentOf(source);
    change(bytes);
    QString path = pathFor(QStringLiteral("read/") + name);
    writeBytes(path, bytes);
    return path;
}

QString oggVorbis()
{
    return soundFile(
        QStringLiteral("vorbis.ogg"), 44100, 2, 5 * 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}

// Ten seconds of a tone in noise: Vorbis pages of a few kilobytes each, more of them than the last
// 128 KB of the file hold, and a short last page.
QString oggNoise()
{
    QString path = pathFor(QStringLiteral("read/noise.ogg"));
    if (!QFileInfo::exists(path)) {
        const auto tone = sine(440, 44100, 0.3);
        writeSound(
            path, 44100, 2, 10 * 44100,
            [tone](int64_t frame, int channel) {
                // The same noise on every run: a hash of the frame.
                const uint32_t hash = static_cast<uint32_t>(frame) * 2654435761U;
                return tone(frame, channel) + static_cast<float>(hash >> 8) / 16777216.0F * 0.2F
                    - 0.1F;
            },
            SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    }
    return path;
}

std::vector<float> readAll(Decoder &decoder)
{
    std::vector<float> all;
    std::vector<float> block(2 * 4096);
    for (int got = 1; got > 0;) {
        got = decoder.read(block.data(), 4096);
        all.insert(all.end(), block.begin(), block.begin() + 2 * got);
    }
    return all;
}

// 24-bit PAF stores each channel in blocks of 10 frames. libsndfile 1.2 gives the last block of
// a file only to a read that takes the rest of it at once: read in order in pieces of 1, 3 or 7
// frames, the fixture below ends at frame 991, 993 or 994 of its 1 000, and a seek into that block
// reads nothing. A deck reads in pieces of any size, so a decoder that called the block its own
// would give less than its length, or land nowhere: the length stops before it (1.25 ms here).
constexpr int64_t kPafFrames = 1000;
constexpr int64_t kPaf24BlockFrames = 10;

// A WAV cut in the middle of a frame, 30 000 whole frames after its header: a cut download. Its
// header still claims all 44 100, and the length is what the file holds.
constexpr int64_t kCutWavFrames = 30000;

QString cutWav()
{
    return changed(QStringLiteral("cut.wav"),
        soundFile(QStringLiteral("pcm16.wav"), 44100, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16),
        [](QByteArray &bytes) {
            const qsizetype data = bytes.indexOf("data") + 8; // after the chunk's name and size
            bytes.truncate(data + kCutWavFrames * 4 + 2);
        });
}

// lame's tag gives a gapless decoder the source's exact length, its delay and padding trimmed.
const Source kSources[] = {
    {"VbrMp3Mpeg1",
        [] {
            return lameFile(QStringLiteral("vbr-44100.mp3"), 44100, 2, {"-V", "5"});
        },
        made(3 * 44100)},
    {"VbrMp3Mpeg2",
        [] {
            return lameFile(QStringLiteral("vbr-22050.mp3"), 22050, 2, {"-V", "9"});
        },
        made(3 * 22050)},
    {"CbrMp3",
        [] {
            return lameFile(QStringLiteral("cbr-44100.mp3"), 44100, 2, {"-b", "128"});
        },
        made(3 * 44100)},
    {"Mp2Layer2", [] { return twolameFile(QStringLiteral("layer2-44100.mp2"), 44100); },
        everyMpegFrame},
    {"Mp1Layer1", [] { return layerOneFile(QStringLiteral("layer1-48000.mp1"), 200); },
        made(200 * kLayerOneFrameSamples)},
    {"Wav16",
        [] {
            return soundFile(
                QStringLiteral("pcm16.wav"), 44100, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        },
        made(44100)},
    {"Wav16CutShort", cutWav, made(kCutWavFrames)},
    {"Paf24",
        [] {
            return soundFile(
                QStringLiteral("pcm24.paf"), 8000, 2, kPafFrames, SF_FORMAT_PAF | SF_FORMAT_PCM_24);
        },
        made(kPafFrames - kPaf24BlockFrames)},
    // libsndfile reads GSM 6.10 but cannot seek in it, not even to its start.
    {"AiffGsm610",
        [] {
            return soundFile(QStringLiteral("gsm610.aiff"), 8000, 1, 3 * 8000,
                SF_FORMAT_AIFF | SF_FORMAT_GSM610);
        },
        made(3 * 8000)},
    {"OggVorbis", oggVorbis, made(5 * 44100)},
    {"OggVorbisOfNoise", oggNoise, made(10 * 44100)},
    // A cut or broken Ogg file ends with the last whole page that is sound: the frames libsndfile
    // decodes in order up to there, as libvorbisfile (sox) and ffmpeg decode them too.
    {"OggVorbisCutShort",
        [] {
            return changed(QStringLiteral("cut.ogg"), oggVorbis(),
                [](QByteArray &bytes) { bytes.truncate(bytes.size() * 6 / 10); });
        },
        readInOrder},
    {"OggVorbisWithABrokenLastPage",
        [] {
            return changed(QStringLiteral("broken-page.ogg"), oggVorbis(), [](QByteArray &bytes) {
                const qsizetype page = bytes.lastIndexOf("OggS");
                bytes[page + 22] = static_cast<char>(~bytes[page + 22]); // its checksum
            });
        },
        readInOrder},
    {"Mp3WithATagClaiming4GFrames",
        [] {
            return changed(QStringLiteral("tag-4g.mp3"),
                lameFile(QStringLiteral("cbr-44100.mp3"), 44100, 2, {"-b", "128"}),
                [](QByteArray &bytes) {
                    // The Info tag's frame count, right after its name and flags.
                    const qsizetype tag = bytes.indexOf("Info");
                    bytes.replace(tag + 8, 4, QByteArray(4, '\xff'));
                });
        },
        everyMpegFrame},
};

void PrintTo(const Source &source, std::ostream *out)
{
    *out << source.what;
}

class DecoderRead : public testing::TestWithParam<Source>
{ };

} // namespace

// Found by the media fuzz target: libsndfile reads the last block of a 24-bit PAF file in order
// but not after a seek, so the length measured by seeks was ten frames short of what reading
// gave; and it gives SF_COUNT_MAX frames, its word for a length it could not find, for an Ogg
// file cut short or with a broken last page, which the deck took for the length. An MP3 tag may
// claim as much (found by hand on the way). A decoder gives exactly its length, one a deck can
// count, however its library behaves; and that length is the file's, found without the decoder:
// its reads stop at its length, so they alone could not tell a length a frame short.
TEST_P(DecoderRead, GivesExactlyItsLength)
{
    const QString path = GetParam().make();
    if (path.isEmpty()) {
        GTEST_SKIP() << "its encoder is not installed";
    }
    const int64_t expected = GetParam().frames(path);
    ASSERT_GT(expected, 0) << "the fixture's length could not be found";
    const std::unique_ptr<Decoder> decoder = openAudioFile(path);
    ASSERT_TRUE(decoder);
    EXPECT_LE(decoder->length(), 10 * decoder->sampleRate());
    EXPECT_EQ(decoder->length(), expected);
    EXPECT_EQ(static_cast<int64_t>(readAll(*decoder).size() / 2), decoder->length());
}

// Found by the media fuzz target: in a low-bitrate VBR MP3, a seek came back silent for a few
// thousand frames (libmpg123 decoded too few frames ahead of the target to refill its bit
// reservoir), then rejoined the sound. Every seek lands on the sound a plain read gives there.
TEST_P(DecoderRead, SeeksLandOnTheSoundAPlainReadGivesThere)
{
    const QString path = GetParam().make();
    if (path.isEmpty()) {
        GTEST_SKIP() << "its encoder is not installed";
    }
    const std::unique_ptr<Decoder> decoder = openAudioFile(path);
    ASSERT_TRUE(decoder);
    const std::vector<float> whole = readAll(*decoder);
    const auto frames = static_cast<int64_t>(whole.size() / 2);
    ASSERT_GT(frames, 900);
    for (const int64_t target : {frames / 7, frames / 3, frames / 2, frames - frames / 5,
             frames - 100, frames - 1, int64_t {1}}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(decoder->seek(target));
        const int want = static_cast<int>(std::min<int64_t>(frames - target, 2000));
        std::vector<float> read(2 * static_cast<size_t>(want));
        ASSERT_EQ(decoder->read(read.data(), want), want);
        int differing = 0;
        for (size_t i = 0; i < read.size(); ++i) {
            // libmpg123 comes back to within a float's rounding, libsndfile to the bit.
            differing += std::abs(read[i] - whole[2 * static_cast<size_t>(target) + i]) > 1e-5F;
        }
        EXPECT_EQ(differing, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecoderRead, testing::ValuesIn(kSources),
    [](const testing::TestParamInfo<Source> &info) { return std::string(info.param.what); });

// MPEG layers I and II carry no gapless tag: the length is every frame's samples, exactly, and
// what they hold comes out as sound.
TEST(DecoderRead, MpegLayersOneAndTwoPlayEveryFrame)
{
    struct Case
    {
        const char *what;
        QString path;
        int64_t frames; // 0: as many as the encoder made, a whole number of 1152-sample frames
    };
    const Case cases[] = {
        {"layer I", layerOneFile(QStringLiteral("layer1-exact.mp1"), 125),
            125 * kLayerOneFrameSamples},
        {"layer II", twolameFile(QStringLiteral("layer2-44100.mp2"), 44100), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path.isEmpty()) {
            continue; // twolame is not installed
        }
        const std::unique_ptr<Decoder> decoder = openAudioFile(c.path);
        ASSERT_TRUE(decoder);
        if (c.frames > 0) {
            EXPECT_EQ(decoder->length(), c.frames);
        } else {
            // Three seconds, rounded up to whole frames.
            EXPECT_EQ(decoder->length() % 1152, 0);
            EXPECT_GE(decoder->length(), 3 * 44100);
            EXPECT_LT(decoder->length(), 3 * 44100 + 2 * 1152);
        }
        const std::vector<float> all = readAll(*decoder);
        ASSERT_EQ(static_cast<int64_t>(all.size() / 2), decoder->length());
        double energy = 0;
        for (const float sample : all) {
            ASSERT_TRUE(std::isfinite(sample));
            energy += double(sample) * sample;
        }
        const double rms = std::sqrt(energy / static_cast<double>(all.size()));
        EXPECT_GT(rms, 0.05);
        EXPECT_LT(rms, 1.0);
    }
}
