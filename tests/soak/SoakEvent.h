#pragma once

#include <QString>
#include <vector>

// One thing a user (or the passing of time) does to the player. Events that depend on the
// state they meet (how long is left on a deck, which row to click) are kept in that relative
// form, so that a shortened event list replayed on a fresh window still means something.
enum class Action {
    Tick, // one tick of the window's timer
    Advance, // `seconds` pass on both decks
    AdvanceToEnd, // time passes until deck `deck` has reached its end exactly
    AdvanceToFade, // time passes until the current deck has the cross-fade length + `seconds` left
    AddTrack, // Add, the dialog answers `text`, a medium of `seconds`
    AddUnplayable, // Add, the dialog answers `text`, which no deck can play
    CancelAdd, // Add, the dialog is cancelled
    Remove,
    Clear,
    Select, // a click in the list: row `index`, or -1 for none
    Play,
    Stop,
    Next,
    Previous,
    TypeLength, // the user types (`index` 1) or pastes (`index` 0) `text` into the length box
    StepLength, // the length box's arrow, up (`index` +1) or down (-1); `deck` 1 clicks, 0 keys
    MasterKey, // a key press `index` (a Qt::Key) on the master slider
    PanelPlay, // the shown deck panel's play button
    PanelPause,
    PanelStop,
    PanelSeek, // the shown deck panel's seek bar, let go at `seconds` (a fraction) of the track
};

// Which deck an AdvanceToEnd waits for.
enum DeckRole : int {
    kCurrentDeck = 0,
    kOtherDeck = 3,
    kDeck1 = 1,
    kDeck2 = 2,
};

struct SoakEvent
{
    Action action = Action::Tick;
    double seconds = 0;
    int index = 0;
    int deck = kCurrentDeck;
    QString text;
    // A button command given with a double click instead of a click.
    bool twice = false;
};

inline SoakEvent makeEvent(Action action, double seconds = 0)
{
    SoakEvent event;
    event.action = action;
    event.seconds = seconds;
    return event;
}

using EventList = std::vector<SoakEvent>;

// One line a person can read, and paste into a regression test as a comment.
QString describe(const SoakEvent &event);

// The shortest decimal text that reads back as exactly `value`.
QString exactDecimal(double value);
