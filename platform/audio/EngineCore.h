#pragma once

#include "AudioLibrary.h"
#include "BackgroundWork.h"
#include "Mixer.h"

#include <array>
#include <functional>
#include <vector>

class RealDeck;

// What the decks share with their engine. The decks hold it too, so it lives as long as the
// last of them, whichever goes first. GUI thread, apart from the mixer's audio-thread side.
struct EngineCore
{
    EngineCore(int outputRate, bool feedersOwnThreads)
        : mixer(outputRate)
        , ownThreads(feedersOwnThreads)
    { }

    Mixer mixer;
    bool ownThreads;
    std::array<bool, Mixer::kDecks> channelTaken {};
    // The decks, in the order they were made.
    std::vector<RealDeck *> decks;
    // Called as a deck starts, so that an output gone idle plays again.
    std::function<void()> wakeOutput;
    // Called after anything that changes what is to be heard: the output mixes again what the
    // listener has not heard yet.
    std::function<void()> remixOutput;

    // Last, so it goes first: it waits for the work the decks have cancelled to wind up.
    BackgroundWork background;

    void soundChanged() const
    {
        if (remixOutput) {
            remixOutput();
        }
    }
};
