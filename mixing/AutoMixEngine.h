#pragma once

#include <QLocale>
#include <QtGlobal>

class Deck;
struct PlayerControls;
class QSlider;
class Transport;

// Carries playback through the playlist on its own, once a tick: starts the next entry on the
// other deck shortly before the current track ends, walks the two faders against each other one
// step a tick, hands over to the other deck at the end of the track and stops the player after
// the last entry. It keeps nothing between ticks: all its state lives in the controls.
// GUI thread only.
class AutoMixEngine
{
public:
    AutoMixEngine(
        PlayerControls &controls, Transport &transport, const QLocale &numberLocale = QLocale::c());

    void DJ_nav();
    // Shows the current deck's panel and hides the other one.
    void showCurrentDeck();

    void setNumberLocale(const QLocale &locale) { m_numberLocale = locale; }

private:
    struct Roles
    {
        Deck &current;
        Deck &other;
        QSlider &outgoing;
        QSlider &incoming;
        int otherNumber;
    };

    void runDeckBlock(const Roles &roles);
    void clampFadeLength(const Roles &roles);
    void startFade(const Roles &roles);
    void faderStep(const Roles &roles);
    void endOfTrack(const Roles &roles);

    // The entry the engine hands over to next.
    qint64 nextEntry() const;
    // The cross-fade length in seconds, read afresh from the box at every use.
    double fadeLength() const;

    PlayerControls &m_controls;
    Transport &m_transport;
    QLocale m_numberLocale;
};
