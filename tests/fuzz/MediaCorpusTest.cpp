#include "FuzzCorpus.h"
#include "FuzzScratch.h"
#include "MediaOpener.h"
#include "MediaProperties.h"

#include <gtest/gtest.h>

namespace {

// The fuzz corpus holds the inputs that reached new code and those that once broke a property;
// every build checks them, with or without a fuzzer. The seeds named ok-... are valid sound files:
// they must open, so that a decoder that opened nothing at all could not pass, and every seek in
// them lands on the very sound a plain read gave, whatever decodes them.
TEST(MediaProperties, HoldForEveryInputOfTheFuzzCorpus)
{
    const auto inputs = corpusInputs(QStringLiteral(VELODECK_MEDIA_CORPUS));
    ASSERT_FALSE(inputs.empty()) << "no corpus in " VELODECK_MEDIA_CORPUS;
    int mustOpen = 0;
    for (const auto &[name, bytes] : inputs) {
        SCOPED_TRACE(name.toStdString());
        const bool valid = name.startsWith(QLatin1String("ok-"));
        const auto broken = brokenMediaProperty(bytes, valid ? MediaInput::Valid : MediaInput::Any);
        EXPECT_FALSE(broken) << *broken;
        if (valid) {
            ++mustOpen;
            const QString path = fuzz_scratch::put(QStringLiteral("seed.wav"), bytes);
            EXPECT_TRUE(MediaOpener(48000).open(path)) << "does not open";
        }
    }
    EXPECT_GT(mustOpen, 0);
}

} // namespace
