#pragma once

#include "SoakEvent.h"
#include "SoakModel.h"

#include <memory>
#include <optional>

class Deck;
class FakeDeck;
class WindowRig;
class QWidget;

// What a run reached, to tell a soak that wanders into the interesting states from one that
// only clicks around.
struct SoakStats
{
    long long events = 0;
    long long ticks = 0;
    long long fadesStarted = 0;
    long long handOvers = 0;
    long long endOfListStops = 0;
    long long lastSecondCommands = 0;
    long long removesOfThePlayingEntry = 0;
    long long disabledClicks = 0;
    long long entriesSkipped = 0;
    long long pauses = 0;
    long long doubleClicks = 0;
    long long incomingRemoved = 0;

    SoakStats &operator+=(const SoakStats &other);
};

// The real window on fake decks, driven one event at a time, with a shadow of the playlist (what
// was added, where it was removed) and the rules that must hold after every event. GUI thread.
class SoakSession
{
public:
    // `numberLocale` is the LC_ALL the window is created under; it picks the decimal separator
    // the engine writes.
    explicit SoakSession(const QByteArray &numberLocale);
    ~SoakSession();

    // Runs one event, then checks every rule. Rows of a Select are held to the list as it is; the
    // event as it was run is written to `applied`.
    std::optional<Violation> apply(const SoakEvent &event, SoakEvent *applied = nullptr);

    WindowRig &rig() { return *m_rig; }
    const SoakStats &stats() const { return m_stats; }
    int count() const;
    bool isPlaying() const;
    // The deck whose track the engine treats as playing.
    Deck &currentDeck();
    Deck &otherDeck();
    double fadeLength() const;

private:
    struct Snapshot
    {
        QStringList entries;
        int selected = -1;
        bool filnumSet = false;
        qint64 filnum = 0;
        qint64 whichplayer = 0;
        bool incrmodeSet = false;
        qint64 incrmode = 0;
        int fader1 = 0;
        int fader2 = 0;
        QString file1;
        QString file2;
        double position1 = 0;
        double position2 = 0;
        bool playing1 = false;
        bool playing2 = false;
        bool playingState = false;
        QString length;
        qsizetype levels = 0;
        int master = 0;
        qint64 skipped = 0;
        bool stopDue = false;
        bool paused = false;

        bool operator==(const Snapshot &) const = default;
    };

    Snapshot snapshot() const;
    void fail(const QString &check, const QString &detail);
    void expect(bool holds, const char *check, const QString &detail);
    void expectUnchanged(const Snapshot &before, const char *what);
    void expectDecksUntouched(const char *what);

    void tick();
    void checkTickMoves(const Snapshot &before, const Snapshot &after);
    void advance(double seconds);
    void advanceToEnd(SoakEvent &event);
    void advanceToFade(const SoakEvent &event);
    void add(const SoakEvent &event);
    void cancelAdd(const SoakEvent &event);
    void remove(const SoakEvent &event);
    void clear(const SoakEvent &event);
    void select(SoakEvent &event);
    void play(const SoakEvent &event);
    void stop(const SoakEvent &event);
    void step(bool next, const SoakEvent &event);
    void typeLength(const SoakEvent &event);
    void stepLength(const SoakEvent &event);
    void masterKey(const SoakEvent &event);
    void panelPlay();
    void panelPause();
    void panelStop();
    void panelSeek(const SoakEvent &event);

    // A click on a button, or a double click when the event says so.
    void press(QWidget *button, const SoakEvent &event);
    // The deck whose panel the window shows.
    FakeDeck &shownDeck();
    bool isPaused() const;
    // Expectations of a Play, Next or Previous that began at entry `index`.
    void expectPlayFrom(int index, const char *command);

    void expectStartedFrom(int index, const char *command);
    void expectStopped(const Snapshot &before, const char *command);
    void afterPlayStarted();
    void sawStop();
    void countLastSecondCommand();

    void checkAlways();
    void clearLogs();

    QByteArray m_numberLocale;
    std::unique_ptr<WindowRig> m_rig;
    ShadowPlaylist m_shadow;
    // Ticks left until the player must have stopped, counted from the tick that met the current
    // track at its end with no entry after it; 0 when no stop is due.
    int m_stopDueIn = 0;
    // Ticks in a row that left the player "playing", not paused, with neither deck playing.
    int m_silentTicks = 0;
    // Which decks played when the pause began.
    bool m_held1 = false;
    bool m_held2 = false;
    qsizetype m_levelsSeen = 0;
    SoakStats m_stats;
    std::optional<Violation> m_failure;
};
