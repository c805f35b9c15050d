#include "FuzzCorpus.h"
#include "M3uProperties.h"

#include <gtest/gtest.h>

namespace {

// The fuzz corpus holds the inputs that reached new code and those that once broke a property;
// every build checks them, with or without a fuzzer.
TEST(M3uProperties, HoldForEveryInputOfTheFuzzCorpus)
{
    const auto inputs = corpusInputs(QStringLiteral(VELODECK_M3U_CORPUS));
    ASSERT_FALSE(inputs.empty()) << "no corpus in " VELODECK_M3U_CORPUS;
    for (const auto &[name, bytes] : inputs) {
        SCOPED_TRACE(name.toStdString());
        const auto broken = brokenM3uProperty(bytes);
        EXPECT_FALSE(broken) << *broken;
    }
}

} // namespace
