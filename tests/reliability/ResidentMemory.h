#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// The resident set of this process (VmRSS), in kB; -1 where the system does not tell.
inline int64_t residentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoll(line.substr(6));
        }
    }
    return -1;
}
