#pragma once

#include "SoakModel.h"

#include <optional>

class Deck;

// The rules that hold after every event, whatever it was: the list against its shadow, the
// faders and the deck volumes, the transport state, what the decks were given, where the
// marker stands, and how the faders and decks stand in and out of a fade.
class StandingRules
{
public:
    StandingRules(WindowRig &rig, const ShadowPlaylist &shadow);

    // The first rule broken, if any.
    std::optional<Violation> check();

private:
    void expect(bool holds, const char *check, const QString &detail);
    void checkList();
    void checkFaders();
    void checkTransport();
    void checkDeckLogs();
    void checkMarker();
    void checkMixer();
    void checkSkips();

    bool isPlaying() const;
    int count() const;
    Deck &currentDeck();
    Deck &otherDeck();

    WindowRig &m_rig;
    const ShadowPlaylist &m_shadow;
    std::optional<Violation> m_failure;
};
