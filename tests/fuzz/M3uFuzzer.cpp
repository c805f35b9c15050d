#include "M3uProperties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry: a broken property is a crash, so the fuzzer keeps the input that shows it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto broken = brokenM3uProperty(input)) {
        std::fprintf(stderr, "broken M3U property: %s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
