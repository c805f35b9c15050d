#pragma once

#include "MixerVariable.h"

class Deck;
class Playlist;
class QLineEdit;
class QSlider;
class QWidget;

// The controls and the mixer state that the commands and the engine act on. The window owns
// them all; this only names them for the code that works them.
struct PlayerControls
{
    Playlist &list;
    Deck &deck1;
    Deck &deck2;
    QSlider &fader1;
    QSlider &fader2;
    QWidget &previousButton;
    QWidget &playButton;
    QWidget &stopButton;
    QWidget &nextButton;
    QLineEdit &lengthBox;
    QWidget &lengthSpin;
    // The index of the entry after the now-playing one.
    MixerVariable &filnum;
    // The current deck, 1 or 2.
    MixerVariable &whichplayer;
    // 1 while a cross-fade runs, else 0.
    MixerVariable &incrmode;
    // How many entries from filnum on were passed over as unplayable since the current track
    // began: the entry the engine hands over to next is filnum + skipped.
    qint64 &skipped;
    // The player stops at the next tick, whatever is added meanwhile: its current track has
    // ended with no entry to hand over to, or the list was cleared under it.
    bool &stopDue;

    // Whether the player runs: the Stop button is enabled exactly in the playing state.
    bool isPlaying() const;
};
