#include "AutoMixEngine.h"

#include "Deck.h"
#include "Faders.h"
#include "NumberRules.h"
#include "PlayerControls.h"
#include "PlaylistModel.h"
#include "Transport.h"

#include <QLineEdit>
#include <QSlider>

AutoMixEngine::AutoMixEngine(
    PlayerControls &controls, Transport &transport, const QLocale &numberLocale)
    : m_controls(controls)
    , m_transport(transport)
    , m_numberLocale(numberLocale)
{ }

double AutoMixEngine::length() const
{
    return parseNumber(m_controls.lengthBox.text());
}

void AutoMixEngine::DJ_nav()
{
    PlayerControls &c = m_controls;
    // After the last track has ended filnum is count + 1 and the marked entry is a place further up
    // than Stop looks.
    if (c.filnum > c.list.count() && c.isPlaying()) {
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
    clampLength(roles);
    startFade(roles);
    ramp(roles);
    endOfTrack(roles);
}

void AutoMixEngine::clampLength(const Roles &roles)
{
    // A fade never starts before the middle of the current track.
    const double duration = roles.current.Duration();
    if (duration > 0 && length() > duration / 2) {
        m_controls.lengthBox.setText(formatNumber(duration / 2, m_numberLocale));
    }
}

void AutoMixEngine::startFade(const Roles &roles)
{
    PlayerControls &c = m_controls;
    const QString next = c.list.entryText(c.filnum);
    const double duration = roles.current.Duration();
    if (c.incrmode == 0 && !next.isEmpty() && duration > 0
        && length() >= duration - roles.current.CurrentPosition()) {
        roles.other.setFileName(next);
        roles.other.Play();
        c.incrmode = 1;
    }
}

void AutoMixEngine::ramp(const Roles &roles)
{
    if (m_controls.incrmode != 1) {
        return;
    }
    // A length of 0 gives an unbounded step: the fader goes straight to its end.
    const double step = 40 / (length() / 2);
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
    if (!c.list.entryText(c.filnum).isEmpty() && c.list.count() > 0) {
        const auto next = static_cast<qint32>(c.filnum.value());
        c.list.takeMarkerOff(c.filnum - 1);
        c.list.putMarker(next);
        c.list.select(next);
        roles.outgoing.setValue(kFaderBottom);
        roles.incoming.setValue(kFaderTop);
        c.whichplayer = roles.otherNumber;
        c.incrmode = 0;
    }
    c.filnum = c.filnum + 1;
}
