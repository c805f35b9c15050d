#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// Delta debugging (ddmin): shortens a failing input to one from which no single chunk can be
// dropped without the failure going away. `fails` replays a candidate from scratch and gives the
// index of the element at which it failed, or nothing; what follows that element is dropped at
// once. `maxReplays` bounds the work; the result then is shorter but may not be minimal.
template<typename T>
std::vector<T> shortestFailing(std::vector<T> input,
    const std::function<std::optional<size_t>(const std::vector<T> &)> &fails, int maxReplays,
    int *replays = nullptr)
{
    int spent = 0;
    const auto tryCandidate = [&](const std::vector<T> &candidate) -> bool {
        if (spent >= maxReplays) {
            return false;
        }
        ++spent;
        const std::optional<size_t> at = fails(candidate);
        if (!at) {
            return false;
        }
        input.assign(candidate.begin(), candidate.begin() + std::ptrdiff_t(*at + 1));
        return true;
    };

    size_t chunks = 2;
    while (input.size() >= 2 && spent < maxReplays) {
        chunks = std::min(chunks, input.size());
        const size_t size = input.size();
        bool reduced = false;
        // First a chunk on its own, then everything but a chunk.
        for (int pass = 0; pass < 2 && !reduced; ++pass) {
            for (size_t c = 0; c < chunks && !reduced; ++c) {
                const size_t begin = c * size / chunks;
                const size_t end = (c + 1) * size / chunks;
                std::vector<T> candidate;
                // Of two halves, each alone is the other's complement: try each once.
                if (chunks == 2 && c == 1) {
                    continue;
                }
                if (pass == 0) {
                    candidate.assign(
                        input.begin() + std::ptrdiff_t(begin), input.begin() + std::ptrdiff_t(end));
                } else {
                    candidate.assign(input.begin(), input.begin() + std::ptrdiff_t(begin));
                    candidate.insert(
                        candidate.end(), input.begin() + std::ptrdiff_t(end), input.end());
                }
                reduced = tryCandidate(candidate);
                if (reduced) {
                    chunks = pass == 0 ? 2 : std::max<size_t>(chunks - 1, 2);
                }
            }
        }
        if (!reduced) {
            if (chunks >= input.size()) {
                break;
            }
            chunks = std::min(input.size(), chunks * 2);
        }
    }
    if (replays != nullptr) {
        *replays = spent;
    }
    return input;
}
