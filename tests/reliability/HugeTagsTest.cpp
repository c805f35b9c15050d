// MP3s whose ID3v2 tag holds a frame of a quarter of a gigabyte of real text: loaded on both decks,
// they play as the same sound without the tag does, and the tag costs the program no memory.
#include "DeckRig.h"
#include "ResidentMemory.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

constexpr int kRate = 44100;
// The largest tag ID3v2 can size, near enough: 28 bits of length.
constexpr qint64 kFrameBytes = qint64 {255} << 20;
// Two decks with a short MP3 each hold far less than this beyond what they held empty.
constexpr int64_t kAllowedGrowthKb = 16 * 1024;

// Four bytes of `value`, most significant first, `bits` bits to each.
QByteArray fourBytes(quint32 value, int bits)
{
    QByteArray bytes;
    for (int i = 3; i >= 0; --i) {
        bytes += char((value >> (bits * i)) & ((1U << bits) - 1));
    }
    return bytes;
}

struct HugeFrame
{
    const char *what;
    const char *id;
    QByteArray head; // what the frame holds before its text
};

void PrintTo(const HugeFrame &frame, std::ostream *out)
{
    *out << frame.what;
}

// An ID3v2.3 tag of one frame whose text runs to kFrameBytes, then the MP3's own bytes. Written
// a megabyte at a time, so the test itself never holds the text.
bool writeTagged(const QString &path, const HugeFrame &frame, const QByteArray &mp3)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto frameSize = static_cast<quint32>(kFrameBytes);
    // Version 2.3: the tag's size is sync-safe (7 bits a byte), the frame's a plain number.
    QByteArray head = QByteArray("ID3\x03\0\0", 6) + fourBytes(10 + frameSize, 7);
    head += QByteArray(frame.id) + fourBytes(frameSize, 8) + QByteArray(2, '\0') + frame.head;
    bool ok = file.write(head) == head.size();
    const QByteArray words = QByteArrayLiteral("All work and no play makes a tag a long text. ");
    const QByteArray block = words.repeated(int((1 << 20) / words.size()) + 1).left(1 << 20);
    for (qint64 left = kFrameBytes - frame.head.size(); ok && left > 0;) {
        const qint64 chunk = std::min<qint64>(left, block.size());
        ok = file.write(block.constData(), chunk) == chunk;
        left -= chunk;
    }
    return ok && file.write(mp3) == mp3.size();
}

class HugeTags : public testing::TestWithParam<HugeFrame>
{ };

} // namespace

TEST_P(HugeTags, CostNoMemoryOnBothDecks)
{
    const HugeFrame &frame = GetParam();
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString plain = mp3Tone(QStringLiteral("huge-tags/plain.mp3"), kRate, 1.0, 440);
    QFile source(plain);
    ASSERT_TRUE(!plain.isEmpty() && source.open(QIODevice::ReadOnly));
    const QString tagged
        = pathFor(QStringLiteral("huge-tags/%1.mp3").arg(QLatin1String(frame.what)));
    ASSERT_TRUE(writeTagged(tagged, frame, source.readAll())) << "the fixture could not be made";

    DeckRig rig(2, kRate);
    rig.deck(0).setFileName(plain);
    const double expected = rig.deck(0).Duration();
    ASSERT_GT(expected, 0);
    rig.deck(0).setFileName(kNoMedia);

    const int64_t before = residentKb();
    rig.deck(0).setFileName(tagged);
    rig.deck(1).setFileName(tagged);
    rig.deck(0).Play();
    rig.deck(1).Play();
    rig.render(kRate / 2);
    const int64_t after = residentKb();
    QFile::remove(tagged);

    EXPECT_EQ(rig.deck(0).Duration(), expected);
    EXPECT_EQ(rig.deck(1).Duration(), expected);
    if (before < 0 || after < 0) {
        GTEST_SKIP() << "this system does not tell the resident set";
    }
    RecordProperty("growth_kb", static_cast<int>(after - before));
    EXPECT_LT(after - before, kAllowedGrowthKb);
}

INSTANTIATE_TEST_SUITE_P(Table, HugeTags,
    testing::Values(HugeFrame {"Title", "TIT2", QByteArray(1, '\0')},
        HugeFrame {"Comment", "COMM", QByteArray("\0eng\0", 5)}),
    [](const testing::TestParamInfo<HugeFrame> &info) { return std::string(info.param.what); });
