#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz_report {

// A broken property in words: a printf format of up to three whole numbers.
inline std::string text(const char *what, int64_t a, int64_t b = 0, int64_t c = 0)
{
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, what, static_cast<long long>(a), static_cast<long long>(b),
        static_cast<long long>(c));
    return buffer;
}

} // namespace fuzz_report
