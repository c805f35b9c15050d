#include "FuzzCorpus.h"
#include "FuzzScratch.h"
#include "SkinPicture.h"
#include "SkinPictureProperties.h"

#include <gtest/gtest.h>

namespace {

// The fuzz corpus holds the inputs that reached new code and those that once broke a property;
// every build checks them, with or without a fuzzer. The seeds named ok-... are pictures that
// must load, so that a loader that loaded nothing at all could not pass.
TEST(SkinPictureProperties, HoldForEveryInputOfTheFuzzCorpus)
{
    const auto inputs = corpusInputs(QStringLiteral(VELODECK_SKIN_PICTURE_CORPUS));
    ASSERT_FALSE(inputs.empty()) << "no corpus in " VELODECK_SKIN_PICTURE_CORPUS;
    int mustLoad = 0;
    for (const auto &[name, bytes] : inputs) {
        SCOPED_TRACE(name.toStdString());
        const auto broken = brokenSkinPictureProperty(bytes);
        EXPECT_FALSE(broken) << *broken;
        if (name.startsWith(QLatin1String("ok-"))) {
            ++mustLoad;
            const QString path = fuzz_scratch::put(QStringLiteral("seed.jpg"), bytes);
            EXPECT_TRUE(loadSkinPicture(path).has_value()) << "does not load";
        }
    }
    EXPECT_GT(mustLoad, 0);
}

} // namespace
