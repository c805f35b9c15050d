#include "MediaProperties.h"

#include "Decoder.h"
#include "FrameMath.h"
#include "FuzzReport.h"
#include "FuzzScratch.h"
#include "MediaOpener.h"
#include "Mp3Decoder.h"
#include "ResampledSource.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sndfile.h>
#include <vector>

namespace {

constexpr int kOutputRate = 48000;
// A file of a few kilobytes may claim, and a FLAC of silence may hold, hours: reading stops here.
constexpr int64_t kMaxFramesRead = int64_t {1} << 20;
// The decoded frames kept to hold the seeks against.
constexpr int64_t kMaxFramesKept = int64_t {1} << 15;
// The deck counts the frames it plays, at its output rate (kMaxSourceRate at most), in 47 bits.
constexpr int64_t kMaxOutputFrames = int64_t {1} << 47;
// Media longer than this (at either rate) is not resampled whole: it would only be slow.
constexpr int64_t kMaxFramesResampled = int64_t {1} << 18;
// sanitizeSamples holds every decoded sample to this. A resampled sample is a weighted sum of
// decoded ones, never beyond the bound times the sum of the weights' magnitudes: 2.53 at most
// for libsoxr's HQ filter, measured from its impulse response for rates of 1 to 768 kHz.
constexpr float kSampleBound = 4.0F;
constexpr float kResampledBound = 3.0F * kSampleBound;
constexpr int kMaxChunk = 8192;

using fuzz_report::text;

// Read sizes that change from one read to the next: single frames, odd sizes, whole blocks.
class Chunks
{
public:
    explicit Chunks(quint64 seed)
        : m_bits(seed | 1)
    { }

    int next()
    {
        m_bits ^= m_bits << 13;
        m_bits ^= m_bits >> 7;
        m_bits ^= m_bits << 17;
        switch (m_bits & 3) {
        case 0:
            return 1 + static_cast<int>((m_bits >> 2) % 7);
        case 1:
            return kMaxChunk;
        default:
            return 1 + static_cast<int>((m_bits >> 2) % kMaxChunk);
        }
    }

private:
    quint64 m_bits;
};

struct Decoded
{
    std::vector<float> kept; // the first kMaxFramesKept frames
    int64_t frames = 0;
    bool capped = false; // reading stopped at kMaxFramesRead, not at the end
};

// Reads into a buffer of exactly the size asked for, so that a write past it is caught.
template<class Source>
int readExactly(Source &source, int frames, std::vector<float> &buffer)
{
    buffer.assign(static_cast<size_t>(frames) * 2, 0.0F);
    buffer.shrink_to_fit();
    return source.read(buffer.data(), frames);
}

std::optional<std::string> readWhole(Decoder &decoder, quint64 seed, Decoded &out)
{
    Chunks chunks(seed);
    std::vector<float> buffer;
    bool ended = false;
    while (out.frames < kMaxFramesRead) {
        const int ask = chunks.next();
        const int got = readExactly(decoder, ask, buffer);
        if (got < 0 || got > ask) {
            return text("read(%lld) gave %lld frames", ask, got);
        }
        if (ended && got > 0) {
            return text("a read gave %lld frames after a short one at frame %lld had ended the "
                        "media",
                got, out.frames);
        }
        const int64_t keep = std::clamp<int64_t>(kMaxFramesKept - out.frames, 0, got);
        out.kept.insert(out.kept.end(), buffer.begin(), buffer.begin() + 2 * keep);
        out.frames += got;
        if (out.frames > decoder.length()) {
            return text("reading gave %lld frames, more than the length of %lld", out.frames,
                decoder.length());
        }
        if (got < ask) {
            if (ended) {
                return std::nullopt;
            }
            ended = true; // one more read, which must give nothing
        }
    }
    out.capped = !ended;
    return std::nullopt;
}

// Whether a seek is held to the very sound a plain read gave. It is for a valid file, whatever
// decodes it. A broken one may decode otherwise after a seek, and then only the count is held:
// - libmpg123 keeps its bit reservoir across a seek, and a broken frame that takes more from it
//   than was decoded since then reads what an earlier pass left there (1/16 apart seen);
// - the last block of a cut ADPCM file, or of another code in fixed blocks, decodes from what the
//   block read before it left in libsndfile's buffer.
bool landsOnTheSameSound(const Decoder &decoder, const QString &path, MediaInput input)
{
    if (input == MediaInput::Valid) {
        return true;
    }
    if (dynamic_cast<const Mp3Decoder *>(&decoder)) {
        return false;
    }
    SF_INFO info {};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        return true;
    }
    sf_close(file);
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_DWVW_N:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
        return false;
    default:
        return true;
    }
}

// The same sound: libmpg123 restores its synthesis filter after a seek to within a float's
// rounding (1.2e-7 seen), libsndfile to the bit.
// NaN, which a float file may hold, is the same as NaN.
bool sameSound(const float *a, const float *b, int64_t frames)
{
    constexpr float kRounding = 1e-5F;
    for (int64_t i = 0; i < 2 * frames; ++i) {
        if (!(std::abs(a[i] - b[i]) <= kRounding || a[i] == b[i]
                || (std::isnan(a[i]) && std::isnan(b[i])))) {
            return false;
        }
    }
    return true;
}

// Where a seek lands: the frames after it are those a plain read gave there, if there is one
// sound to land on.
std::optional<std::string> checkSeek(Decoder &decoder, const Decoded &decoded, int64_t frame,
    bool oneSound, bool mayRefuse, bool &refused)
{
    refused = !decoder.seek(frame);
    if (refused) {
        return mayRefuse ? std::nullopt
                         : std::optional(text(
                             "seek(%lld) failed on media of %lld frames", frame, decoder.length()));
    }
    const int64_t keptFrames = static_cast<int64_t>(decoded.kept.size() / 2);
    const int want = static_cast<int>(std::min<int64_t>(keptFrames - frame, 4096));
    if (want <= 0) {
        return std::nullopt;
    }
    std::vector<float> buffer;
    const int got = readExactly(decoder, want, buffer);
    if (got != want) {
        return text("after seek(%lld), read(%lld) gave %lld frames", frame, want, got);
    }
    if (oneSound && !sameSound(buffer.data(), decoded.kept.data() + 2 * frame, want)) {
        return text("after seek(%lld), the %lld frames read differ from those read there before",
            frame, want);
    }
    return std::nullopt;
}

std::optional<std::string> checkResampled(
    std::unique_ptr<Decoder> decoder, const Decoded &decoded, quint64 seed)
{
    const int rate = decoder->sampleRate();
    const int64_t length = decoder->length();
    ResampledSource source(std::move(decoder), kOutputRate);
    if (!source.seek(0, length)) {
        return std::string("ResampledSource could not start at frame 0");
    }
    const bool resampled = rate != kOutputRate;
    const float bound = resampled ? kResampledBound : kSampleBound;
    Chunks chunks(seed ^ 0x5bd1e995u);
    std::vector<float> buffer;
    int64_t total = 0;
    bool ended = false;
    for (;;) {
        const int ask = chunks.next();
        const int got = readExactly(source, ask, buffer);
        if (got < 0 || got > ask) {
            return text("ResampledSource::read(%lld) gave %lld frames", ask, got);
        }
        if (ended && got > 0) {
            return text("ResampledSource gave %lld frames after a short read had ended it", got);
        }
        for (int i = 0; i < 2 * got; ++i) {
            const float sample = buffer[static_cast<size_t>(i)];
            if (!std::isfinite(sample) || std::abs(sample) > bound) {
                char buffer[160];
                std::snprintf(buffer, sizeof buffer,
                    "ResampledSource gave the sample %g at frame %lld (from %d Hz)", double(sample),
                    static_cast<long long>(total + i / 2), rate);
                return std::string(buffer);
            }
        }
        total += got;
        if (got < ask) {
            if (ended) {
                break;
            }
            ended = true;
        }
    }
    // Every decoded frame comes out once, at the deck's rate: exactly without a resampler, and
    // within a frame of the exact ratio with one.
    const int64_t expected = frame_math::mulDivRound(decoded.frames, kOutputRate, rate);
    const int64_t slack = resampled ? 1 : 0;
    if (total < expected - slack || total > expected + slack) {
        return text("ResampledSource gave %lld frames for %lld decoded (at rate %lld)", total,
            decoded.frames, rate);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> brokenMediaProperty(QByteArrayView input, MediaInput kind)
{
    const QString path = fuzz_scratch::put(QStringLiteral("input.wav"), input);
    const quint64 seed = fuzz_scratch::hash(input);
    const MediaOpener opener(kOutputRate);
    std::unique_ptr<Decoder> decoder = opener.open(path);
    std::unique_ptr<Decoder> again = opener.open(path);
    if (!decoder) {
        if (again) {
            return std::string("the file opened as nothing, then as media");
        }
        return std::nullopt;
    }
    const int rate = decoder->sampleRate();
    const int64_t length = decoder->length();
    if (rate < kMinSourceRate || rate > kMaxSourceRate) {
        return text("opened at the rate %lld", rate);
    }
    if (length <= 0 || length > frame_math::mulDiv(kMaxOutputFrames, rate, kMaxSourceRate)) {
        return text("opened with the length %lld (at rate %lld)", length, rate);
    }
    if (!again || again->sampleRate() != rate || again->length() != length) {
        return text("opened as %lld frames at rate %lld, then as %lld", length, rate,
            again ? again->length() : -1);
    }

    Decoded decoded;
    if (auto broken = readWhole(*decoder, seed, decoded)) {
        return broken;
    }
    // Back to the start, as a deck does first; then seeks one after the other, each from where
    // reading after the last one stopped: a decoder may keep state from before a seek
    // (libsndfile's Ogg reader did, on one seek in four).
    const auto keptFrames = static_cast<int>(std::max<size_t>(decoded.kept.size() / 2, 1));
    const bool oneSound = landsOnTheSameSound(*decoder, path, kind);
    Chunks targets(seed ^ 0x9e3779b9u);
    for (int i = 0; i < 9; ++i) {
        const int frame = i == 0 ? 0 : (targets.next() * 7919 + targets.next()) % keptFrames;
        // A deck starts every media with a seek to 0. A broken file may refuse other seeks (a
        // FLAC stream whose frames do not sync), which ends the media there: a sound outcome.
        const bool mayRefuse = i > 0 && kind == MediaInput::Any;
        bool refused = false;
        if (auto broken = checkSeek(*decoder, decoded, frame, oneSound, mayRefuse, refused)) {
            return broken;
        }
        if (refused) {
            break;
        }
    }
    const int64_t resampledLength = frame_math::mulDivRound(length, kOutputRate, rate);
    if (!decoded.capped && length <= kMaxFramesResampled
        && resampledLength <= kMaxFramesResampled) {
        return checkResampled(std::move(again), decoded, seed);
    }
    return std::nullopt;
}
