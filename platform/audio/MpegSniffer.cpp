#include "MpegSniffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

struct FrameHeader
{
    int version = 0; // 3 = MPEG 1, 2 = MPEG 2, 0 = MPEG 2.5
    int layer = 0; // 3 = layer I, 2 = layer II, 1 = layer III, as coded
    int sampleRate = 0;
    qsizetype length = 0;
    bool mono = false;
};

constexpr std::array<std::array<int, 16>, 5> kBitrates {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG 1, I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0}, // MPEG 1, II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}, // MPEG 1, III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}, // MPEG 2/2.5, I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}, // MPEG 2/2.5, II and III
}};

constexpr std::array<std::array<int, 3>, 4> kSampleRates {{
    {11025, 12000, 8000}, // MPEG 2.5
    {0, 0, 0}, // reserved
    {22050, 24000, 16000}, // MPEG 2
    {44100, 48000, 32000}, // MPEG 1
}};

bool parseHeader(QByteArrayView bytes, qsizetype at, FrameHeader &header)
{
    if (at + 4 > bytes.size()) {
        return false;
    }
    const auto b1 = static_cast<uint8_t>(bytes[at + 1]);
    const auto b2 = static_cast<uint8_t>(bytes[at + 2]);
    const auto b3 = static_cast<uint8_t>(bytes[at + 3]);
    if (static_cast<uint8_t>(bytes[at]) != 0xFF || (b1 & 0xE0) != 0xE0) {
        return false;
    }
    const int version = (b1 >> 3) & 3;
    const int layer = (b1 >> 1) & 3;
    const int bitrateIndex = b2 >> 4;
    const int rateIndex = (b2 >> 2) & 3;
    const int padding = (b2 >> 1) & 1;
    // Free-format streams are left out: without a bitrate there is no frame length to follow.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3
        || (b3 & 3) == 2) {
        return false;
    }
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bitrate
        = kBitrates[static_cast<size_t>(table)][static_cast<size_t>(bitrateIndex)] * 1000;
    const int rate = kSampleRates[static_cast<size_t>(version)][static_cast<size_t>(rateIndex)];
    qsizetype length = 0;
    if (layer == 3) {
        length = (12 * bitrate / rate + padding) * 4;
    } else if (layer == 1 && !mpeg1) {
        length = 72 * bitrate / rate + padding;
    } else {
        length = 144 * bitrate / rate + padding;
    }
    header = {version, layer, rate, length, (b3 >> 6) == 3};
    return length > 4;
}

} // namespace

namespace mpeg_sniffer {

qsizetype id3v2Size(QByteArrayView head)
{
    if (head.size() < 10 || head[0] != 'I' || head[1] != 'D' || head[2] != '3') {
        return 0;
    }
    qsizetype size = 0;
    for (int i = 6; i < 10; ++i) {
        const auto byte = static_cast<uint8_t>(head[i]);
        if (byte & 0x80) {
            return 0;
        }
        size = (size << 7) | byte;
    }
    const bool footer = (static_cast<uint8_t>(head[5]) & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

qsizetype findFrames(QByteArrayView bytes, qsizetype searchLimit, bool endOfFile)
{
    constexpr int kFramesInARow = 3;
    const qsizetype last = std::min(searchLimit, bytes.size() - 4);
    for (qsizetype start = 0; start <= last; ++start) {
        // Every frame starts with a byte of all ones: the search jumps from one such byte to the
        // next, so a file that is no MPEG at all (a WAV, say) costs one memchr, not a header
        // check at every byte. It runs on the GUI thread whenever a file is opened.
        const void *sync
            = std::memchr(bytes.data() + start, 0xFF, static_cast<size_t>(last - start + 1));
        if (!sync) {
            return -1;
        }
        start = static_cast<const char *>(sync) - bytes.data();
        FrameHeader first;
        if (!parseHeader(bytes, start, first)) {
            continue;
        }
        qsizetype at = start + first.length;
        int frames = 1;
        FrameHeader next;
        while (frames < kFramesInARow && parseHeader(bytes, at, next)
            && next.version == first.version && next.layer == first.layer
            && next.sampleRate == first.sampleRate) {
            at += next.length;
            ++frames;
        }
        if (frames == kFramesInARow || (endOfFile && at == bytes.size())) {
            return start;
        }
    }
    return -1;
}

qint64 taggedStreamBytes(QByteArrayView bytes, qsizetype frameOffset)
{
    FrameHeader header;
    if (frameOffset < 0 || !parseHeader(bytes, frameOffset, header) || header.layer != 1) {
        return -1;
    }
    // The tag sits where the first frame's audio data would start, after its side information.
    const bool mpeg1 = header.version == 3;
    const qsizetype sideInfo = mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    const qsizetype tag = frameOffset + 4 + sideInfo;
    if (tag + 16 > bytes.size()) {
        return -1;
    }
    const QByteArrayView id = bytes.sliced(tag, 4);
    if (id != QByteArrayView("Xing") && id != QByteArrayView("Info")) {
        return -1;
    }
    const auto bigEndian = [bytes](qsizetype at) {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
        }
        return value;
    };
    const quint32 flags = bigEndian(tag + 4);
    const bool hasFrames = (flags & 1) != 0;
    const bool hasBytes = (flags & 2) != 0;
    if (!hasBytes) {
        return -1;
    }
    const qsizetype at = tag + 8 + (hasFrames ? 4 : 0);
    return at + 4 <= bytes.size() ? static_cast<qint64>(bigEndian(at)) : -1;
}

} // namespace mpeg_sniffer
