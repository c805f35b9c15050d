#include "FuzzFeatures.h"

#include <cstdint>

namespace {

constexpr std::size_t kFeatures = 1 << 14;

// libFuzzer clears these before each input and reads them after it, as it does its own counters.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t features[kFeatures];

} // namespace

namespace fuzz_features {

void mark(const char *kind, qint64 value)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char *c = kind; *c != '\0'; ++c) {
        hash = (hash ^ static_cast<std::uint8_t>(*c)) * 0x100000001b3u;
    }
    hash = (hash ^ static_cast<std::uint64_t>(value)) * 0x100000001b3u;
    features[hash % kFeatures] = 1;
}

int magnitude(qint64 count)
{
    int power = 0;
    while (count > 1) {
        count >>= 1;
        ++power;
    }
    return count < 0 ? -1 : power;
}

} // namespace fuzz_features
