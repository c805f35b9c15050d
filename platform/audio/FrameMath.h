#pragma once

#include "AudioLibrary.h"

#include <cstdint>

// Whole-frame arithmetic shared by the threads of a deck; every function here runs on the audio
// thread as well as on the others.
namespace frame_math {

// a * b / c rounded down, for non-negative values, without the overflow that a plain product
// would reach on long media at high rates.
// Runs on the audio thread.
constexpr int64_t mulDiv(int64_t a, int64_t b, int64_t c)
{
    return (a / c) * b + (a % c) * b / c;
}

// a * b / c rounded to the nearest whole number, for non-negative values.
// Runs on the audio thread.
constexpr int64_t mulDivRound(int64_t a, int64_t b, int64_t c)
{
    return (a / c) * b + ((a % c) * b + c / 2) / c;
}

// A 16-bit epoch and a 48-bit value in one word, so that one atomic load gives both, consistent.
constexpr uint64_t kValueMask = (uint64_t {1} << 48) - 1;

// Runs on the audio thread.
constexpr uint64_t tag(uint16_t epoch, uint64_t value)
{
    return (uint64_t {epoch} << 48) | (value & kValueMask);
}

// Runs on the audio thread.
constexpr uint16_t epochOf(uint64_t tagged)
{
    return static_cast<uint16_t>(tagged >> 48);
}

// Runs on the audio thread.
constexpr uint64_t valueOf(uint64_t tagged)
{
    return tagged & kValueMask;
}

} // namespace frame_math
