#include "Transport.h"

#include "Deck.h"
#include "EntryLoading.h"
#include "FaderRange.h"
#include "PlayerControls.h"
#include "Playlist.h"

#include <QLineEdit>
#include <QSlider>

bool PlayerControls::isPlaying() const
{
    return stopButton.isEnabled();
}

Transport::Transport(PlayerControls &controls)
    : m_controls(controls)
{ }

void Transport::enterPlayingState()
{
    m_controls.previousButton.setEnabled(true);
    m_controls.nextButton.setEnabled(true);
    m_controls.playButton.setEnabled(false);
    m_controls.stopButton.setEnabled(true);
    m_controls.lengthBox.setEnabled(false);
    m_controls.lengthSpin.setEnabled(false);
}

void Transport::enterStoppedState()
{
    m_controls.stopButton.setEnabled(false);
    m_controls.playButton.setEnabled(true);
    m_controls.lengthBox.setEnabled(true);
    m_controls.lengthSpin.setEnabled(true);
}

void Transport::Play()
{
    PlayerControls &c = m_controls;
    m_paused = false;
    c.skipped = 0;
    c.stopDue = false;
    c.whichplayer = 1;
    c.incrmode = 0;
    c.fader1.setValue(kFaderTop);
    c.deck1.setFileName(kNoMedia);
    c.deck2.setFileName(kNoMedia);
    c.deck1.setVisible(true);
    c.deck2.setVisible(false);

    if (!c.list.entryText(0).isEmpty()) {
        enterPlayingState();
    }
    if (c.list.count() > 0) {
        if (c.list.selectedIndex() == -1) {
            c.list.select(0);
        }
        const qint32 selected = c.list.selectedIndex();
        c.filnum = selected + 1;
        // An entry that cannot play is passed over, never waited for: silence in the playing
        // state, with no word why, is what this spares the user.
        const qint64 playable = loadFirstPlayable(c.list, c.deck1, selected);
        if (playable < 0) {
            Stop();
            return;
        }
        c.filnum = playable + 1;
        c.list.select(static_cast<qint32>(playable));
        c.list.putMarker(static_cast<qint32>(playable));
    }
    if (!c.deck1.FileName().isEmpty()) {
        c.deck1.Play();
    }
}

void Transport::Stop()
{
    PlayerControls &c = m_controls;
    c.previousButton.setEnabled(false);
    c.nextButton.setEnabled(false);
    c.fader1.setValue(kFaderTop);
    c.fader2.setValue(kFaderBottom);
    enterStoppedState();

    const qint64 playing = c.filnum - 1;
    c.list.takeMarkerOff(playing);
    // Between the end of the last track and the engine's own stop on the next tick, the marked
    // entry is the one a place further up (and stays there if an entry is added meanwhile);
    // without this it would keep its marker for good and the next Play would hand a deck the
    // marker and the path. Only an entry that carries the marker loses it.
    c.list.takeMarkerOff(playing - 1);
    c.incrmode = 0;
    c.skipped = 0;
    c.stopDue = false;
    m_paused = false;

    for (Deck *deck : {&c.deck1, &c.deck2}) {
        deck->setCurrentPosition(0);
        deck->Stop();
    }
}

void Transport::stepSelection(int direction)
{
    const qint32 count = m_controls.list.count();
    qint64 n = m_controls.list.selectedIndex() + direction;
    if (direction > 0 && n >= count) {
        n = 0;
    } else if (direction < 0 && n <= -1) {
        n = count - 1;
    }
    if (count > 0) {
        m_controls.list.select(static_cast<qint32>(n));
    }
}

void Transport::Previous()
{
    stepSelection(-1);
    Stop();
    Play();
}

void Transport::Next()
{
    stepSelection(+1);
    Stop();
    Play();
}

void Transport::pause()
{
    PlayerControls &c = m_controls;
    if (m_paused || !c.isPlaying()) {
        return;
    }
    m_paused = true;
    m_resumeDeck1 = c.deck1.isPlaying();
    m_resumeDeck2 = c.deck2.isPlaying();
    c.deck1.Stop();
    c.deck2.Stop();
}

void Transport::resume()
{
    if (!m_paused) {
        return;
    }
    m_paused = false;
    // A fade called off during the pause (its entry removed) leaves the incoming deck out.
    const PlayerControls &c = m_controls;
    const bool fading = c.incrmode == 1;
    if (m_resumeDeck1 && (c.whichplayer != 2 || fading)) {
        c.deck1.Play();
    }
    if (m_resumeDeck2 && (c.whichplayer == 2 || fading)) {
        c.deck2.Play();
    }
}

void Transport::playFromPanel()
{
    if (m_paused) {
        resume();
    } else if (!m_controls.isPlaying()) {
        Play();
    }
}

void Transport::stopFromPanel()
{
    if (m_controls.isPlaying()) {
        Stop();
    }
}

void Transport::seekedFromPanel(const Deck &deck)
{
    PlayerControls &c = m_controls;
    const bool deck1Current = c.whichplayer != 2;
    Deck &current = deck1Current ? c.deck1 : c.deck2;
    // After the last track has ended the player stops at the next tick all the same.
    if (&deck != &current || !c.isPlaying() || c.stopDue || current.Duration() <= 0) {
        return;
    }
    if (m_paused) {
        (deck1Current ? m_resumeDeck1 : m_resumeDeck2) = true;
    } else if (!current.isPlaying()) {
        current.Play();
    }
}
