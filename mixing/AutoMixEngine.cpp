#include "AutoMixEngine.h"

#include "Deck.h"
#include "EntryLoading.h"
#include "Faders.h"
#include "NumberRules.h"
#include "PlayerControls.h"
#include "Playlist.h"
#include "Transport.h"

#include <QLineEdit>
#include <QSlider>

AutoMixEngine::AutoMixEngine(
    PlayerControls &controls, Transport &transport, const QLocale &numberLocale)
    : m_controls(controls)
    , m_transport(transport)
    , m_numberLocale(numberLocale)
{ }

double AutoMixEngine::fadeLength() const
{
    return parseNumber(m_controls.lengthBox.text());
}

void AutoMixEngine::DJ_nav()
{
    PlayerControls &c = m_controls;
    // A pause holds everything: no fader step, no fade start, no hand-over.
    if (m_transport.isPaused()) {
        return;
    }
    // After the last track has ended the marked entry is a place further up than Stop looks. The
    // end is known by itself too, not only by filnum against the count: an entry added in that
    // second, or after a Clear, must not keep a player going that has nothing left to play.
    if ((c.filnum > c.list.count() || c.stopDue) && c.isPlaying()) {
        m_transport.Stop();
        c.list.takeMarkerOff(c.filnum - 2);
    }
    if (c.whichplayer == 1) {
        runDeckBlock({c.deck1, c.deck2, c.fader1, c.fader2, 2});
    }
    // Tested after the deck-1 block, so a hand-over to deck 2 is followed through in this tick.
    if (c.whichplayer == 2) {
        runDeckBlock({c.deck2, c.deck1, c.fader2, c.fader1, 1});
    }
}

void AutoMixEngine::showCurrentDeck()
{
    PlayerControls &c = m_controls;
    if (c.whichplayer == 1) {
        c.deck1.setVisible(true);
        c.deck2.setVisible(false);
    } else if (c.whichplayer == 2) {
        c.deck2.setVisible(true);
        c.deck1.setVisible(false);
    }
}

void AutoMixEngine::runDeckBlock(const Roles &roles)
{
    clampFadeLength(roles);
    startFade(roles);
    faderStep(roles);
    endOfTrack(roles);
}

void AutoMixEngine::clampFadeLength(const Roles &roles)
{
    // A fade never starts before the middle of the current track. A length that is still an
    // estimate is never written into the box: the clamp waits for the exact one, which comes long
    // before a fade could start.
    const double duration = roles.current.Duration();
    if (duration > 0 && roles.current.isDurationExact() && fadeLength() > duration / 2) {
        m_controls.lengthBox.setText(formatNumber(duration / 2, m_numberLocale));
    }
}

qint64 AutoMixEngine::nextEntry() const
{
    return m_controls.filnum + m_controls.skipped;
}

void AutoMixEngine::startFade(const Roles &roles)
{
    PlayerControls &c = m_controls;
    const double duration = roles.current.Duration();
    // Only a running player fades: a stopped deck that the seek bar put near its end must not
    // start the other one behind the transport's back. Nor is a fade decided from an estimate of
    // the length: the clamp has not had its say yet.
    if (c.isPlaying() && c.incrmode == 0 && !c.list.entryText(nextEntry()).isEmpty() && duration > 0
        && roles.current.isDurationExact()
        && fadeLength() >= duration - roles.current.CurrentPosition()) {
        // The entries that cannot play are passed over here, at the fade start, so a bad entry
        // costs no silence.
        const qint64 incoming = loadFirstPlayable(c.list, roles.other, nextEntry());
        if (incoming < 0) {
            // Nothing playable is left: the track plays to its end, and an entry added before then
            // is tried at the next tick.
            c.skipped = c.list.count() - c.filnum;
            return;
        }
        c.skipped = incoming - c.filnum;
        roles.other.Play();
        c.incrmode = 1;
    }
}

void AutoMixEngine::faderStep(const Roles &roles)
{
    if (m_controls.incrmode != 1) {
        return;
    }
    // A length of 0 gives an unbounded step: the fader goes straight to its end.
    const double step = (kFaderTop - kFaderBottom) / (fadeLength() / 2);
    if (roles.incoming.value() < kFaderTop) {
        roles.incoming.setValue(roundHalfEven(roles.incoming.value() + step));
    } else {
        roles.outgoing.setValue(roundHalfEven(roles.outgoing.value() - step));
    }
}

void AutoMixEngine::endOfTrack(const Roles &roles)
{
    PlayerControls &c = m_controls;
    if (roles.current.Duration() != roles.current.CurrentPosition()) {
        return;
    }
    roles.current.setCurrentPosition(0);
    qint64 next = nextEntry();
    // No fade brought the next entry in (a length below 0 never starts one): it comes in at once,
    // so the player never hands over to a deck that has nothing to play.
    const bool cut = c.incrmode != 1 && !c.list.entryText(next).isEmpty();
    if (cut) {
        next = loadFirstPlayable(c.list, roles.other, next);
    }
    if (next < 0 || c.list.entryText(next).isEmpty() || c.list.count() == 0) {
        c.filnum = c.filnum + 1;
        c.stopDue = true;
        return;
    }
    const auto incoming = static_cast<qint32>(next);
    c.list.takeMarkerOff(c.filnum - 1);
    c.list.putMarker(incoming);
    c.list.select(incoming);
    roles.outgoing.setValue(kFaderBottom);
    roles.incoming.setValue(kFaderTop);
    c.whichplayer = roles.otherNumber;
    c.incrmode = 0;
    if (cut) {
        roles.other.Play();
    }
    c.filnum = next + 1;
    c.skipped = 0;
}
