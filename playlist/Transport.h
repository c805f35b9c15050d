#pragma once

class Deck;
struct PlayerControls;

// Play, Stop, Previous and Next, and the pause that holds the player. GUI thread only.
class Transport
{
public:
    explicit Transport(PlayerControls &controls);

    // Starts the first playable entry from the selected one (the first entry when none is
    // selected) on deck 1 and marks it as playing; the entries passed over on the way carry a
    // note. With nothing playable there the player ends stopped.
    void Play();
    // Stops both decks, takes the marker off the playing entry, returns to the stopped state.
    void Stop();
    // Select the entry before or after the selected one, wrapping round, then Stop and Play.
    void Previous();
    void Next();

    // Holds the player where it is: the decks that play stop in their place and the engine's
    // tick changes nothing until resume(). Only in the playing state; the transport stays in it.
    void pause();
    // Goes on from where pause() held the player.
    void resume();
    bool isPaused() const { return m_paused; }

    // The deck panel's play: Play when the player is stopped, resume() when it is paused.
    void playFromPanel();
    // The deck panel's stop: Stop, when the player runs.
    void stopFromPanel();
    // The deck panel's seek bar has set `deck`'s position. The current deck of a running player
    // plays on from there, even one that had just played to its end and waits for the tick that
    // would hand it over: left stopped, it would never reach its end, and the player would stay
    // "playing" with nothing to hear. Paused, it plays on when the pause ends.
    void seekedFromPanel(const Deck &deck);

private:
    void stepSelection(int direction);
    void enterPlayingState();
    void enterStoppedState();

    PlayerControls &m_controls;
    bool m_paused = false;
    // Which decks were playing when the pause began.
    bool m_resumeDeck1 = false;
    bool m_resumeDeck2 = false;
};
