#include "NumberParseProperties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry: a broken property is a crash, so the fuzzer keeps the input that shows it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (const auto broken = brokenNumberProperty({reinterpret_cast<const char *>(data), size})) {
        std::fprintf(stderr, "broken number property: %s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
