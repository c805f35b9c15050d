#pragma once

struct PlayerControls;

// Play, Stop, Previous and Next. GUI thread only.
class Transport
{
public:
    explicit Transport(PlayerControls &controls);

    // Starts the selected entry (the first when none is) on deck 1 and marks it as playing.
    void Play();
    // Stops both decks, takes the marker off the playing entry, returns to the stopped state.
    void Stop();
    // Select the entry before or after the selected one, wrapping round, then Stop and Play.
    void Previous();
    void Next();

private:
    void stepSelection(int direction);
    void enterPlayingState();
    void enterStoppedState();

    PlayerControls &m_controls;
};
