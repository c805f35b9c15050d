#pragma once

#include "AudioLibrary.h"

#include <algorithm>
#include <cstdint>

// How many frames one top-up of the sound server's queue mixes.
//
// Mixing past what a deck's feeder has delivered puts silence in the middle of the queue, where
// nothing mends it: a feeder held up on a busy machine, or one that has decoded only its first
// chunk when a new stream asks for its whole queue at once. So a top-up mixes only as far as
// every deck has its sound, and the rest waits for a top-up a few milliseconds later, for as long
// as the queue holds enough to wait. A queue run down to its floor takes what the decks have and
// silence after it: the server would play a break anyway, and a longer one. A new stream, which
// the server starts once its floor is queued, first waits a little for the decks' sound.
struct TopUpNeed
{
    uint64_t queued = 0; // frames queued at the server
    uint64_t wanted = 0; // frames the queue is kept at
    uint64_t floor = 0; // below this, waiting for a feeder costs a break
    uint64_t ready = 0; // frames that every deck has the sound for, from the next one mixed
    bool streamStarted = false; // something was written to this stream
    bool startWaitOver = false; // a new stream has waited as long as its first sound may take
};

// Runs on the audio thread.
constexpr uint64_t framesToTopUp(const TopUpNeed &need)
{
    if (need.queued >= need.wanted) {
        return 0;
    }
    const uint64_t missing = need.wanted - need.queued;
    if (need.ready >= missing) {
        return missing;
    }
    if (!need.streamStarted && !need.startWaitOver) {
        return 0; // a new stream's start waits a moment for all of its first sound
    }
    if (need.queued >= need.floor) {
        return need.ready;
    }
    return std::max(need.ready, need.floor - need.queued);
}
