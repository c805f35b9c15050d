// Where the sniffer finds MPEG audio in the first bytes of a file: the first of three frames in a
// row, after junk that may itself hold sync bytes, never past the search limit.
#include "MpegSniffer.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// MPEG 1 layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes a frame.
constexpr qsizetype kFrameBytes = 417;

QByteArray frames(int count)
{
    QByteArray frame(kFrameBytes, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x64';
    return frame.repeated(count);
}

// Bytes full of would-be frame starts that lead nowhere: a sync byte followed by junk.
QByteArray falseSyncs(qsizetype size)
{
    QByteArray junk(size, '\x12');
    for (qsizetype i = 0; i + 1 < size; i += 7) {
        junk[i] = '\xFF';
    }
    return junk;
}

struct Search
{
    const char *what;
    QByteArray bytes;
    qsizetype searchLimit;
    bool endOfFile;
    qsizetype found;
};

void PrintTo(const Search &search, std::ostream *out)
{
    *out << search.what;
}

class FrameSearch : public testing::TestWithParam<Search>
{ };

} // namespace

TEST_P(FrameSearch, FindsTheFirstOfThreeFramesInARow)
{
    const Search &c = GetParam();
    EXPECT_EQ(mpeg_sniffer::findFrames(c.bytes, c.searchLimit, c.endOfFile), c.found);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameSearch,
    testing::Values(Search {"FramesAtTheStart", frames(3), 1000, false, 0},
        Search {"FramesAfterJunkWithFalseSyncs", falseSyncs(5000) + frames(3), 8000, false, 5000},
        Search {"FramesJustAtTheLimit", falseSyncs(5000) + frames(3), 5000, false, 5000},
        Search {"FramesJustPastTheLimit", falseSyncs(5000) + frames(3), 4999, false, -1},
        Search {"TwoFramesMidFile", falseSyncs(100) + frames(2) + falseSyncs(100), 1000, false, -1},
        Search {"TwoFramesEndingTheFile", falseSyncs(100) + frames(2), 1000, true, 100},
        Search {"NoSyncByteAtAll", QByteArray(70000, '\x12'), 65536, false, -1},
        Search {"OnlyFalseSyncs", falseSyncs(70000), 65536, true, -1},
        Search {"ShorterThanAHeader", QByteArray("\xFF\xFB", 2), 1000, true, -1},
        Search {"Nothing", QByteArray(), 1000, true, -1}),
    [](const testing::TestParamInfo<Search> &info) { return std::string(info.param.what); });
