#pragma once

#include "AudioEngine.h"
#include "AudioFixtures.h"
#include "RealDeck.h"

#include <QWidget>
#include <memory>

// A hand-driven engine with its decks, and a window standing in for the panels' parent.
struct DeckRig
{
    explicit DeckRig(int decks = 1, int rate = 48000)
        : engine(AudioEngine::Output::HandDriven, rate)
    {
        for (int i = 0; i < decks; ++i) {
            owned.push_back(engine.makeDeck(&window));
        }
    }

    Deck &deck(int index = 0) { return *owned.at(static_cast<size_t>(index)); }
    RealDeck &realDeck(int index = 0) { return dynamic_cast<RealDeck &>(deck(index)); }
    std::vector<float> render(int64_t frames) { return fixtures::render(engine, frames); }
    int rate() const { return engine.sampleRate(); }

    // Renders in blocks of `block` frames until deck `index` reaches its end, checking on the way
    // that position and length never read equal before. Returns the frames rendered, or -1 when
    // the end did not come within `limit` frames.
    int64_t playToEnd(int index, int64_t limit, int block = 4801);

    AudioEngine engine;
    QWidget window;
    std::vector<std::unique_ptr<Deck>> owned;
};

inline int64_t DeckRig::playToEnd(int index, int64_t limit, int block)
{
    Deck &played = deck(index);
    for (int64_t rendered = 0; rendered < limit; rendered += block) {
        if (played.CurrentPosition() == played.Duration()) {
            return rendered;
        }
        render(block);
    }
    return played.CurrentPosition() == played.Duration() ? limit : -1;
}
