/*
 * Drives one window by one user event at a time and judges what came of it. apply hands the event
 * to a handler, which typically takes a Snapshot, acts through the window's widgets or the deck
 * panels, and compares a second Snapshot with the one it predicts. The predictions lean on
 * m_shadow, a separate model of the list that the handlers keep up to date and that the standing
 * rules read too. Counters such as m_stopDueIn and the m_held flags carry knowledge from one event
 * to the next. The deck logs are emptied after an event, so a check on them speaks of that event
 * alone.
 */
#include "SoakSession.h"

#include "EntryLoading.h"
#include "ImageButton.h"
#include "NumberRules.h"
#include "Playlist.h"
#include "SpinControl.h"
#include "StandingRules.h"
#include "Transport.h"
#include "WindowRig.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>

namespace {

const QString kMarker = Playlist::kMarker;
constexpr int kFaderTop = 40;

// A click on a disabled button is not taken by any widget, and the test library says so each
// time; in a soak those clicks are meant.
void quietDisabledClickWarnings()
{
    // The static makes the installation happen once per process, however many sessions are
    // created. The lambda captures nothing, as Qt needs a plain function pointer, and it can still
    // reach the earlier handler because that is a static.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg
                && message.contains(QLatin1String("not accepted by receiving"))) {
                return;
            }
            if (previous != nullptr) {
                previous(type, context, message);
            }
        });
}

void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Only plain printable ASCII can be typed key by key; anything else is pasted.
bool isTypeable(const QString &text)
{
    if (text.size() > 24) {
        return false;
    }
    // An empty text passes the loop and counts as typeable; typeLength then has to clear the box
    // with a key of its own.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

QLocale localeNamed(const QByteArray &name)
{
    // "de_DE.UTF-8" becomes "de_DE" and "C.UTF-8" becomes "C", which is mapped to Qt's C locale.
    const QByteArray bare = name.left(name.indexOf('.'));
    return bare == "C" || bare.isEmpty() ? QLocale::c() : QLocale(QString::fromLatin1(bare));
}

// The level the master slider's keys lead to: one per arrow, five per page, both ends.
std::optional<int> masterAfterKey(int value, int key)
{
    constexpr int kLowest = 0;
    constexpr int kHighest = 10;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        // At an end of the range the key still yields a value: Left at 0 gives 0, not an empty
        // result, and masterKey then expects one more level to be sent although the slider stays
        // where it is.
        return std::max(kLowest, value - 1);
    case Qt::Key_Right:
    case Qt::Key_Up:
        return std::min(kHighest, value + 1);
    case Qt::Key_PageDown:
        return std::max(kLowest, value - 5);
    case Qt::Key_PageUp:
        return std::min(kHighest, value + 5);
    case Qt::Key_Home:
        return kLowest;
    case Qt::Key_End:
        return kHighest;
    default:
        // No value means the key is not one of the slider's, so masterKey expects neither a move
        // nor a level sent.
        return std::nullopt;
    }
}

} // namespace

// runSoak builds its totals from the sessions with this operator, so a counter that is not added
// here stays at zero in the figures of the run.
SoakStats &SoakStats::operator+=(const SoakStats &other)
{
    events += other.events;
    ticks += other.ticks;
    fadesStarted += other.fadesStarted;
    handOvers += other.handOvers;
    endOfListStops += other.endOfListStops;
    lastSecondCommands += other.lastSecondCommands;
    removesOfThePlayingEntry += other.removesOfThePlayingEntry;
    disabledClicks += other.disabledClicks;
    entriesSkipped += other.entriesSkipped;
    pauses += other.pauses;
    doubleClicks += other.doubleClicks;
    incomingRemoved += other.incomingRemoved;
    return *this;
}

SoakSession::SoakSession(const QByteArray &numberLocale)
    : m_numberLocale(numberLocale)
{
    quietDisabledClickWarnings();
    // The window takes its number locale from the environment as it is created.
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", numberLocale);
    m_rig = std::make_unique<WindowRig>();
    qputenv("LC_ALL", saved);
    m_levelsSeen = m_rig->volume().levels().size();
    // Calls the decks received while the window was being built must not be charged to the first
    // event, whose handler may demand empty logs.
    clearLogs();
}

// Defined here, where WindowRig.h is included, because destroying what a std::unique_ptr owns
// needs the complete type.
SoakSession::~SoakSession() = default;

int SoakSession::count() const
{
    return m_rig->window().playlist().count();
}

bool SoakSession::isPlaying() const
{
    return m_rig->inPlayingState();
}

// Any value of whichplayer other than 2 counts as deck 1, and the other helpers here that choose a
// deck follow the same rule.
Deck &SoakSession::currentDeck()
{
    return m_rig->window().whichplayer == 2 ? static_cast<Deck &>(m_rig->deck2()) : m_rig->deck1();
}

Deck &SoakSession::otherDeck()
{
    return m_rig->window().whichplayer == 2 ? static_cast<Deck &>(m_rig->deck1()) : m_rig->deck2();
}

double SoakSession::fadeLength() const
{
    return parseNumber(m_rig->window().Текст2->text());
}

// Copies the state by value, so a handler can take one before the event, change the fields it
// expects to move, and compare the copy with a fresh one. Whatever a handler leaves alone in the
// copy is thereby claimed to stay the same.
SoakSession::Snapshot SoakSession::snapshot() const
{
    WindowRig &r = *m_rig;
    const Форма1 &w = r.window();
    Snapshot s;
    s.entries = r.entries();
    s.selected = w.playlist().selectedIndex();
    s.filnumSet = w.filnum.isSet();
    s.filnum = w.filnum.value();
    s.whichplayer = w.whichplayer.value();
    s.incrmodeSet = w.incrmode.isSet();
    s.incrmode = w.incrmode.value();
    s.fader1 = w.Slider1->value();
    s.fader2 = w.Slider2->value();
    s.file1 = r.deck1().FileName();
    s.file2 = r.deck2().FileName();
    s.position1 = r.deck1().CurrentPosition();
    s.position2 = r.deck2().CurrentPosition();
    s.playing1 = r.deck1().isPlaying();
    s.playing2 = r.deck2().isPlaying();
    s.playingState = r.inPlayingState();
    s.length = w.Текст2->text();
    // The number of levels sent, not the last of them, so a second sending of an equal level still
    // shows up as a change.
    s.levels = r.volume().levels().size();
    s.master = w.Slider5->value();
    s.skipped = w.skipped;
    s.stopDue = w.stopDue;
    s.paused = w.transport().isPaused();
    return s;
}

void SoakSession::fail(const QString &check, const QString &detail)
{
    // The first broken rule of an event wins, since later ones are often just its consequences.
    // The window's state is written down at this moment, before the rest of the handler can alter
    // it.
    if (!m_failure) {
        m_failure = Violation {check, detail + QLatin1Char('\n') + windowState(*m_rig)};
    }
}

void SoakSession::checkAlways()
{
    // Runs after the handler, when the shadow model already includes the event. A rule the handler
    // itself found broken keeps its place.
    if (auto broken = StandingRules(*m_rig, m_shadow).check(); broken && !m_failure) {
        m_failure = broken;
    }
}

// A broken rule does not end the handler: it is noted and the code after the call still runs. The
// detail text is built even when the rule holds, so its arguments must be valid in both cases.
void SoakSession::expect(bool holds, const char *check, const QString &detail)
{
    if (!holds) {
        fail(QString::fromLatin1(check), detail);
    }
}

void SoakSession::expectUnchanged(const Snapshot &before, const char *what)
{
    // The snapshot alone would miss a deck call that leaves the state as it was, such as loading
    // the same file again; the logs checked next catch it.
    expect(snapshot() == before, "nothing-else-changes",
        QStringLiteral("%1 changed the window or the decks").arg(QLatin1String(what)));
    expectDecksUntouched(what);
}

void SoakSession::expectDecksUntouched(const char *what)
{
    expect(m_rig->deck1().log().isEmpty() && m_rig->deck2().log().isEmpty(),
        "command-leaves-the-decks-alone",
        QStringLiteral("%1 called the decks: %2 | %3")
            .arg(QLatin1String(what), m_rig->deck1().log().join(QStringLiteral(", ")),
                m_rig->deck2().log().join(QStringLiteral(", "))));
}

// Returns the first rule the event broke, or nothing. The handlers that adjust an event work on a
// copy, and the copy goes back through applied, so that a report tells what was really done.
// Counting and the standing rules follow even when the handler has already failed.
std::optional<Violation> SoakSession::apply(const SoakEvent &event, SoakEvent *applied)
{
    m_failure.reset();
    SoakEvent e = event;
    switch (e.action) {
    case Action::Tick:
        tick();
        break;
    case Action::Advance:
        advance(e.seconds);
        break;
    case Action::AdvanceToEnd:
        advanceToEnd(e);
        break;
    case Action::AdvanceToFade:
        advanceToFade(e);
        break;
    case Action::AddTrack:
    case Action::AddUnplayable:
        add(e);
        break;
    case Action::CancelAdd:
        cancelAdd(e);
        break;
    case Action::Remove:
        remove(e);
        break;
    case Action::Clear:
        clear(e);
        break;
    case Action::Select:
        select(e);
        break;
    case Action::Play:
        play(e);
        break;
    case Action::Stop:
        stop(e);
        break;
    case Action::Next:
        step(true, e);
        break;
    case Action::Previous:
        step(false, e);
        break;
    case Action::TypeLength:
        typeLength(e);
        break;
    case Action::StepLength:
        stepLength(e);
        break;
    case Action::MasterKey:
        masterKey(e);
        break;
    case Action::PanelPlay:
        panelPlay();
        break;
    case Action::PanelPause:
        panelPause();
        break;
    case Action::PanelStop:
        panelStop();
        break;
    case Action::PanelSeek:
        panelSeek(e);
        break;
    }
    ++m_stats.events;
    m_stats.doubleClicks += e.twice ? 1 : 0;
    // Each loading of a file the shadow model calls unplayable counts as one skipped entry.
    // Loading kNoMedia merely unloads a deck and is left out.
    for (const FakeDeck *deck : {&m_rig->deck1(), &m_rig->deck2()}) {
        static const QString kSet = QStringLiteral("setFileName ");
        for (const QString &call : deck->log()) {
            const QString path = call.mid(kSet.size());
            m_stats.entriesSkipped
                += call.startsWith(kSet) && path != kNoMedia && !m_shadow.canPlay(path) ? 1 : 0;
        }
    }
    checkAlways();
    // Has to come after the handler's checks and the skip count, which read the logs, and before
    // the next event, whose checks expect them empty.
    clearLogs();
    if (applied != nullptr) {
        *applied = e;
    }
    return m_failure;
}

void SoakSession::tick()
{
    WindowRig &r = *m_rig;
    const Snapshot before = snapshot();
    // Worked out before the tick, because the tick changes these values. With one entry in the
    // list and filnum 2, this tick has to stop the player. When an Add has brought the count up to
    // 2 meanwhile, filnum is no longer past the end, and stopDue is what still demands the stop.
    const bool usedUp
        = before.playingState && !before.paused && (before.filnum > count() || before.stopDue);
    Deck &current = currentDeck();
    // The current deck stands exactly at its end and no playable entry follows. Filnum is one more
    // than the playing entry's index, so it is the index of the next entry: with entry 0 playing
    // it is 1, and with one entry passed over the search begins at index 2.
    const bool endsWithNothingNext = before.playingState && !before.paused && current.Duration() > 0
        && current.CurrentPosition() == current.Duration()
        && m_shadow.firstPlayable(before.filnum + before.skipped) == -1;
    // A tick may load another file, and the length it wrote may come from the track before or
    // after that, so both sets of durations are kept for the comparison below.
    const double lengthsBefore[] = {r.deck1().Duration(), r.deck2().Duration()};

    r.tick();
    ++m_stats.ticks;
    const Snapshot after = snapshot();

    if (usedUp) {
        expect(!after.playingState, "stops-when-the-list-is-used-up",
            QStringLiteral("a tick that began with filnum past the end of the list left the player "
                           "playing"));
    }
    if (!before.playingState) {
        Snapshot expected = before;
        // The length box is the one thing a stopped tick may rewrite; what it may write is checked
        // further down.
        expected.length = after.length;
        expect(after == expected, "stopped-ticks-change-nothing",
            QStringLiteral("a tick in the stopped state changed more than the length box"));
        expectDecksUntouched("a tick in the stopped state");
    }
    if (before.paused) {
        expect(after == before, "a-pause-holds-the-player",
            QStringLiteral("a tick while paused changed the window or the decks"));
        expectDecksUntouched("a tick while paused");
    }
    if (after.length != before.length) {
        // Four durations are allowed as the source: both decks before and after the tick. For a 30
        // s track the accepted text is that of 15, formatted for the locale the window was created
        // under.
        bool isAHalf = false;
        for (const double d :
            {lengthsBefore[0], lengthsBefore[1], r.deck1().Duration(), r.deck2().Duration()}) {
            isAHalf = isAHalf
                || (d > 0 && after.length == formatNumber(d / 2, localeNamed(m_numberLocale)));
        }
        expect(isAHalf, "tick-writes-only-half-a-track",
            QStringLiteral("a tick rewrote the length box from \"%1\" to \"%2\", which is not half "
                           "of a deck's track")
                .arg(before.length, after.length));
    }
    // Zero stands for a whichplayer that is neither 1 nor 2, in which case no deck is required to
    // be shown. Elsewhere 3 minus the number turns 1 into 2 and 2 into 1.
    const int current1 = after.whichplayer == 1 ? 1 : after.whichplayer == 2 ? 2 : 0;
    if (current1 != 0) {
        expect(r.deck(current1).isVisible() && !r.deck(3 - current1).isVisible(),
            "tick-shows-the-current-deck",
            QStringLiteral("after a tick the shown deck is not deck %1").arg(current1));
    }

    checkTickMoves(before, after);
    // The engine starts a deck only to fade into it.
    m_stats.fadesStarted += r.deck1().log().count(QStringLiteral("Play"))
        + r.deck2().log().count(QStringLiteral("Play"));
    if (before.whichplayer != after.whichplayer) {
        ++m_stats.handOvers;
    }
    if (before.playingState && !after.playingState) {
        ++m_stats.endOfListStops;
    }

    // The two countdowns below concern a running player, so a stop resets them and ends the
    // checks.
    if (!after.playingState) {
        sawStop();
        return;
    }
    // Two silent ticks in a row are allowed and the third is a failure. A pause is silent by
    // intent and puts the count back to zero.
    const bool silent = !after.paused && !after.playing1 && !after.playing2;
    m_silentTicks = silent ? m_silentTicks + 1 : 0;
    if (m_silentTicks > 2) {
        fail(QStringLiteral("never-playing-while-nothing-sounds"),
            QStringLiteral("%1 ticks in a row in the playing state, not paused, with neither deck "
                           "playing")
                .arg(m_silentTicks));
    }
    // The tick that finds the track ended sets 2 and, unless the player is paused after it, counts
    // down to 1 at once. The next unpaused tick reaches 0 and fails if the player is still going.
    // A stop in between clears the countdown through sawStop.
    if (endsWithNothingNext && m_stopDueIn == 0) {
        m_stopDueIn = 2;
    }
    if (m_stopDueIn > 0 && !after.paused && --m_stopDueIn == 0) {
        fail(QStringLiteral("stops-when-the-list-is-used-up"),
            QStringLiteral("still playing on the second tick after the last track ended"));
    }
}

void SoakSession::checkTickMoves(const Snapshot &before, const Snapshot &after)
{
    WindowRig &r = *m_rig;
    const bool sameDeck = before.whichplayer == after.whichplayer;
    // The rule applies when the fade was running both before and after the tick on the same
    // current deck. On the ticks that begin or finish a fade the faders may jump, so those are
    // left out.
    if (sameDeck && before.playingState && after.playingState && before.incrmode == 1
        && after.incrmode == 1) {
        const int current = int(after.whichplayer);
        const auto faderOf
            = [](const Snapshot &s, int number) { return number == 1 ? s.fader1 : s.fader2; };
        // Equal values pass, so a tick may leave a fader where it was. The deck that is not
        // current is the incoming one.
        expect(faderOf(after, 3 - current) >= faderOf(before, 3 - current)
                && faderOf(after, current) <= faderOf(before, current),
            "a-fade-moves-one-way",
            QStringLiteral("in a fade the incoming fader went %1 -> %2, the outgoing %3 -> %4")
                .arg(faderOf(before, 3 - current))
                .arg(faderOf(after, 3 - current))
                .arg(faderOf(before, current))
                .arg(faderOf(after, current)));
    }
    // Skipped unless the marker is known to match the shadow list: a Clear during playback leaves
    // it Loose, and then no entry needs to carry the marker of the track that sounds.
    if (!sameDeck && after.playingState && m_shadow.sync == MarkerSync::InStep) {
        expect(after.selected == markedIndex(*m_rig, m_shadow.paths),
            "a-hand-over-selects-the-new-entry",
            QStringLiteral("after a hand-over entry %1 is selected, entry %2 is marked")
                .arg(after.selected)
                .arg(markedIndex(*m_rig, m_shadow.paths)));
    }
    // The block of the deck that is current now ran last, on the file it holds now: its clamp
    // holds the length to half of that track, give or take the 15 digits written.
    const bool sameFile
        = after.whichplayer == 1 ? before.file1 == after.file1 : before.file2 == after.file2;
    const double duration = currentDeck().Duration();
    // A pause holds the clamp too: the tick changes nothing.
    if (sameDeck && sameFile && duration > 0 && !before.paused) {
        // The margin is relative: for a 30 s track the limit is 15 plus about 0.00000000000015.
        expect(fadeLength() <= duration / 2 * (1 + 1e-14), "length-at-most-half-the-track",
            QStringLiteral("after a tick the length box reads \"%1\" against a %2 s track")
                .arg(r.window().Текст2->text(), exactDecimal(duration)));
    }
}

void SoakSession::advance(double seconds)
{
    const Snapshot before = snapshot();
    m_rig->advance(seconds);
    Snapshot after = snapshot();
    // Positions and playing flags are copied over from before, as time may move a deck and end its
    // track. Everything else in the snapshot, from the faders to filnum, must wait for a tick.
    after.position1 = before.position1;
    after.position2 = before.position2;
    after.playing1 = before.playing1;
    after.playing2 = before.playing2;
    expect(after == before, "time-moves-only-the-decks",
        QStringLiteral("time passing changed the window"));
}

void SoakSession::advanceToEnd(SoakEvent &event)
{
    const qint64 which = m_rig->window().whichplayer == 2 ? 2 : 1;
    // The two named choices are resolved against whichplayer at this moment; any other value is
    // taken as the deck number itself.
    const int number = event.deck == kCurrentDeck ? int(which)
        : event.deck == kOtherDeck                ? int(3 - which)
                                                  : event.deck;
    FakeDeck &deck = m_rig->deck(number);
    // A sum of time steps can fall an ulp short of the end; the next step goes the rest.
    for (int step = 0; step < 3 && deck.isPlaying(); ++step) {
        advance(deck.Duration() - deck.CurrentPosition());
    }
}

void SoakSession::advanceToFade(const SoakEvent &event)
{
    Deck &current = currentDeck();
    const FakeDeck &fake = static_cast<const FakeDeck &>(current);
    if (!fake.isPlaying()) {
        return;
    }
    const double left = current.Duration() - current.CurrentPosition();
    const double wanted = fadeLength() + event.seconds;
    // Leaves the fade length plus the event's seconds to play. With 30 s left, a length of 5 and 1
    // second extra, 24 s pass. When less than that is left already, or the length reads as NaN,
    // the comparison is false and no time passes.
    if (left > wanted) {
        advance(left - wanted);
    }
}

// Counts commands given while the player still runs though filnum is past the end of the list, as
// with one entry and filnum 2. It must be called before the press, which can change both values.
void SoakSession::countLastSecondCommand()
{
    if (isPlaying() && m_rig->window().filnum > count()) {
        ++m_stats.lastSecondCommands;
    }
}

void SoakSession::add(const SoakEvent &event)
{
    const Snapshot before = snapshot();
    countLastSecondCommand();
    // The difference from this count shows how often the dialog opened. Exactly one opening is
    // expected, also when the event is a double click.
    const qsizetype opened = m_rig->dialog().fileNamesAtOpen().size();
    const QString path = QStringLiteral("/music/%1").arg(event.text);
    // The reason a deck gives, told by the name, so that the same name always fails the same way.
    const Deck::MediaProblem problem = event.text.endsWith(QLatin1String(".m3u"))
        ? Deck::MediaProblem::NothingPlayable
        : event.text.contains(QLatin1Char(' ')) ? Deck::MediaProblem::NotAudio
                                                : Deck::MediaProblem::NotFound;
    // The library learns about the file before the press, so that the path is known by the time it
    // can reach a deck.
    if (event.action == Action::AddTrack) {
        m_rig->library().durations.insert(path, event.seconds);
    } else {
        m_rig->library().problems.insert(path, problem);
        m_shadow.skipNotes.insert(path, skipNoteFor(problem));
    }
    // The answer has to be in place before the press, because the press is what opens the dialog.
    m_rig->dialog().answer(path);
    press(m_rig->window().Изображение2, event);
    // An unplayable file is entered with a duration of 0, which expectStartedFrom reads as a track
    // that does not sound. Durations are kept by path, so adding a path again replaces its earlier
    // value.
    m_shadow.durations.insert(path, event.action == Action::AddTrack ? event.seconds : 0.0);
    m_shadow.paths.append(path);
    Snapshot expected = before;
    expected.entries.append(path);
    expect(snapshot() == expected, "add-appends-the-chosen-path",
        QStringLiteral("Add of \"%1\" did more than append it").arg(path));
    expect(m_rig->dialog().fileNamesAtOpen().size() == opened + 1, "add-opens-one-dialog",
        QStringLiteral("Add opened the dialog %1 times")
            .arg(m_rig->dialog().fileNamesAtOpen().size() - opened));
    expectDecksUntouched("Add");
}

void SoakSession::cancelAdd(const SoakEvent &event)
{
    const Snapshot before = snapshot();
    m_rig->dialog().cancel();
    press(m_rig->window().Изображение2, event);
    expectUnchanged(before, "a cancelled Add");
}

void SoakSession::remove(const SoakEvent &event)
{
    WindowRig &r = *m_rig;
    const Snapshot before = snapshot();
    const int entries = count();
    // Without a selection Remove is expected to take the first entry.
    const int index = before.selected == -1 ? 0 : before.selected;
    const QString text = r.entry(index);
    // Decided before the press, while the entry can still be read. The marker is part of the
    // comparison, so of two entries with the same path just the marked one counts as playing.
    const bool ofPlaying
        = entries > 0 && (text == kMarker + before.file1 || text == kMarker + before.file2);
    countLastSecondCommand();
    press(r.window().Изображение1, event);
    if (entries == 0) {
        expectUnchanged(before, "Remove on an empty list");
        return;
    }
    // Comes after the return for an empty list, where there would be no element to take out.
    m_shadow.paths.removeAt(index);
    const Snapshot after = snapshot();
    expect(after.selected == -1, "remove-leaves-no-selection",
        QStringLiteral("entry %1 selected after Remove").arg(after.selected));
    if (before.filnumSet) {
        // Filnum follows the playing entry when something before it goes. With entry 2 playing and
        // filnum 3, removing entry 0 must give 2, while removing entry 2 or a later one must leave
        // 3.
        const qint64 expected = before.filnum - (index < before.filnum - 1 ? 1 : 0);
        expect(after.filnum == expected, "remove-keeps-filnum-in-step",
            QStringLiteral("Remove of entry %1 with filnum %2 left filnum %3, not %4")
                .arg(index)
                .arg(before.filnum)
                .arg(after.filnum)
                .arg(expected));
    }
    // The entries passed over lie between the playing entry and the one to come. With filnum 3 and
    // two skipped they are entries 3 and 4, and removing either must lower the count by one.
    const bool passedOver = index >= before.filnum && index < before.filnum + before.skipped;
    if (!ofPlaying) {
        expect(after.skipped == before.skipped - (passedOver ? 1 : 0),
            "remove-keeps-the-passed-over-entries-in-step",
            QStringLiteral("Remove of entry %1 with filnum %2 and %3 passed over left %4")
                .arg(index)
                .arg(before.filnum)
                .arg(before.skipped)
                .arg(after.skipped));
    }
    if (ofPlaying) {
        ++m_stats.removesOfThePlayingEntry;
        expect(!after.playingState && !after.playing1 && !after.playing2,
            "remove-of-the-playing-entry-stops",
            QStringLiteral("Remove of the playing entry %1 left the player going").arg(index));
        sawStop();
        return;
    }
    // During a fade the incoming entry comes right after those passed over: with filnum 3 and two
    // skipped it is entry 5.
    const bool ofIncoming
        = before.playingState && before.incrmode == 1 && index == before.filnum + before.skipped;
    if (ofIncoming) {
        // The fade is called off: the incoming deck stops, the faders go back to where a fade
        // starts from, and the next tick fades into the entry that now follows.
        ++m_stats.incomingRemoved;
        const int current = before.whichplayer == 2 ? 2 : 1;
        const bool currentPlays = current == 1 ? before.playing1 : before.playing2;
        expect(after.playingState && after.incrmode == 0 && !r.deck(3 - current).isPlaying()
                && r.deck(current).isPlaying() == currentPlays
                && r.fader(current).value() == kFaderTop && r.fader(3 - current).value() == 0,
            "removing-the-incoming-entry-calls-the-fade-off",
            QStringLiteral("Remove of the incoming entry %1").arg(index));
        // Returns before the log check below, because calling the fade off stops a deck and so has
        // to reach it.
        return;
    }
    expect(after.playingState == before.playingState && after.playing1 == before.playing1
            && after.playing2 == before.playing2,
        "remove-of-another-entry-plays-on",
        QStringLiteral("Remove of entry %1, which is not playing, changed the playback")
            .arg(index));
    expectDecksUntouched("Remove of an entry that is not playing");
}

void SoakSession::clear(const SoakEvent &event)
{
    const Snapshot before = snapshot();
    countLastSecondCommand();
    press(m_rig->window().Изображение3, event);
    // The durations and skip notes stay, since they are kept by path and describe the files, not
    // the list.
    m_shadow.paths.clear();
    if (before.paused) {
        // Nothing is left to resume: Clear ends the pause by stopping the player.
        expect(m_rig->entries().isEmpty(), "clear-empties-the-list-and-nothing-else",
            QStringLiteral("Clear left entries"));
        // expectStopped demands the selection it is given, so the copy carries the -1 that Clear
        // leaves behind.
        Snapshot cleared = before;
        cleared.selected = -1;
        expectStopped(cleared, "Clear while paused");
        return;
    }
    Snapshot expected = before;
    expected.entries.clear();
    expected.selected = -1;
    // A running player stops at the next tick, whatever is added before then.
    expected.stopDue = before.stopDue || before.playingState;
    expect(snapshot() == expected, "clear-empties-the-list-and-nothing-else",
        QStringLiteral("Clear did more than empty the list"));
    expectDecksUntouched("Clear");
    if (before.playingState) {
        // The track plays on without its entry, so marker and list no longer match. The state
        // lasts until a start makes it InStep again or a stop makes it Stopped.
        m_shadow.sync = MarkerSync::Loose;
    }
}

void SoakSession::select(SoakEvent &event)
{
    const int entries = count();
    // The index is drawn without regard to the list and is brought into range here: 9 in a list of
    // 3 becomes 2, and in an empty list everything becomes -1, no selection. Writing it back lets
    // the report name the entry that was really clicked.
    event.index = std::clamp(event.index, -1, entries - 1);
    const Snapshot before = snapshot();
    m_rig->select(event.index);
    Snapshot expected = before;
    expected.selected = event.index;
    expect(snapshot() == expected, "a-click-in-the-list-selects",
        QStringLiteral("selecting entry %1 did something else").arg(event.index));
    expectDecksUntouched("a click in the list");
}

// Checks the state right after a start from the given entry, which must be the one the player
// landed on, not the one it set out from. On the way out it resets the shadow state for the new
// playback.
void SoakSession::expectStartedFrom(int index, const char *command)
{
    const Snapshot after = snapshot();
    // The path comes from the shadow list, so the window's own entry and deck 1 are both held
    // against an independent source.
    const QString path = m_shadow.paths.value(index);
    const QString what = QStringLiteral("%1 of entry %2").arg(QLatin1String(command)).arg(index);
    expect(after.playingState, "play-enters-the-playing-state", what);
    // Filnum counts one past the started index: a start from entry 0 gives filnum 1 and selection
    // 0.
    expect(after.filnumSet && after.filnum == index + 1 && after.selected == index,
        "play-points-filnum-past-the-started-entry",
        QStringLiteral("%1: filnum %2, selection %3")
            .arg(what)
            .arg(after.filnum)
            .arg(after.selected));
    expect(m_rig->entry(index) == kMarker + path, "play-marks-the-started-entry", what);
    expect(after.file1 == path && after.file2 == kNoMedia, "play-loads-the-bare-path-on-deck-1",
        QStringLiteral("%1: deck 1 \"%2\", deck 2 \"%3\"").arg(what, after.file1, after.file2));
    expect(after.whichplayer == 1 && after.incrmodeSet && after.incrmode == 0 && after.fader1 == 40,
        "play-starts-solo-on-deck-1", what);
    // A track without a positive duration is loaded and marked like any other, but deck 1 is then
    // expected not to play.
    expect(after.playing1 == (m_shadow.durations.value(path) > 0) && !after.playing2,
        "play-plays-what-deck-1-can-play", what);
    afterPlayStarted();
}

void SoakSession::afterPlayStarted()
{
    // A negative length never starts a fade, so each hand-over makes current a deck that holds an
    // older track.
    m_shadow.sync = MarkerSync::InStep;
    // Counts left from the playback before would otherwise run on and fail the new one too early.
    m_stopDueIn = 0;
    m_silentTicks = 0;
}

// Takes the state from before the stop, because a stop is judged as much by what it keeps (filnum,
// current deck, files, selection) as by what it resets. A caller that expects one of these to
// change must change it in the copy first.
void SoakSession::expectStopped(const Snapshot &before, const char *command)
{
    const Snapshot after = snapshot();
    const QString what = QString::fromLatin1(command);
    expect(
        !after.playingState && !after.playing1 && !after.playing2, "stop-stops-both-decks", what);
    expect(
        after.fader1 == kFaderTop && after.fader2 == 0 && after.incrmodeSet && after.incrmode == 0,
        "stop-resets-the-faders", what);
    expect(after.filnum == before.filnum && after.whichplayer == before.whichplayer
            && after.file1 == before.file1 && after.file2 == before.file2
            && after.selected == before.selected,
        "stop-keeps-the-mixer-state", what);
    sawStop();
}

// Has to follow a stop, whichever event brought it about; otherwise the silent and end-of-list
// counts would carry over into later ticks.
void SoakSession::sawStop()
{
    m_shadow.sync = MarkerSync::Stopped;
    m_stopDueIn = 0;
    m_silentTicks = 0;
}

void SoakSession::play(const SoakEvent &event)
{
    Форма1 &w = m_rig->window();
    const Snapshot before = snapshot();
    // Read before the press, since the press itself can enable or disable the button.
    const bool enabled = w.Изображение5->isEnabled();
    countLastSecondCommand();
    press(w.Изображение5, event);
    if (!enabled) {
        ++m_stats.disabledClicks;
        expectUnchanged(before, "a click on the disabled Play");
        return;
    }
    // With nothing to start, Play is expected to unload both decks and make deck 1 current with
    // its fader up, while fader 2 keeps its value.
    if (m_shadow.paths.isEmpty()) {
        const Snapshot after = snapshot();
        expect(!after.playingState && after.file1 == kNoMedia && after.file2 == kNoMedia
                && after.whichplayer == 1 && after.fader1 == kFaderTop
                && after.fader2 == before.fader2,
            "play-on-an-empty-list-only-unloads", QStringLiteral("Play on an empty list"));
        return;
    }
    const int index = before.selected == -1 ? 0 : before.selected;
    expectPlayFrom(index, "Play");
    // Fader 2 is compared just when some entry could start. This is where Play differs from Next
    // and Previous, which must set it to 0.
    if (m_shadow.firstPlayable(index) >= 0) {
        expect(snapshot().fader2 == before.fader2, "play-leaves-fader-2", QStringLiteral("Play"));
    }
}

// Shared by Play, Next, Previous and the panel's play: the player must go forward from the index
// to the first playable entry and leave a note on those it passes.
void SoakSession::expectPlayFrom(int index, const char *command)
{
    const int landing = m_shadow.firstPlayable(index);
    // If entries 1 and 2 are unplayable and 3 is playable, a start from 1 lands on 3 and the notes
    // of 1 and 2 are checked. A landing of -1 means nothing is playable from there on, and the
    // notes are checked to the end of the list.
    for (int i = index; i < (landing < 0 ? count() : landing); ++i) {
        expect(
            m_rig->window().playlist().skipNote(i) == m_shadow.skipNotes.value(m_shadow.paths[i]),
            "play-notes-every-entry-it-passes-over",
            QStringLiteral("%1 from entry %2 passed over entry %3, whose note reads \"%4\"")
                .arg(QLatin1String(command))
                .arg(index)
                .arg(i)
                .arg(m_rig->window().playlist().skipNote(i)));
    }
    if (landing >= 0) {
        expectStartedFrom(landing, command);
        return;
    }
    // The search does not wrap round to the top, so a playable entry before the index does not
    // help and the player must stay stopped with no marker in the list.
    const Snapshot after = snapshot();
    expect(!after.playingState && !after.playing1 && !after.playing2 && markerCount(*m_rig) == 0,
        "play-with-nothing-playable-stays-stopped",
        QStringLiteral("%1 from entry %2, with nothing playable from there on")
            .arg(QLatin1String(command))
            .arg(index));
    sawStop();
}

void SoakSession::stop(const SoakEvent &event)
{
    Форма1 &w = m_rig->window();
    const Snapshot before = snapshot();
    const bool enabled = w.Изображение6->isEnabled();
    countLastSecondCommand();
    press(w.Изображение6, event);
    if (!enabled) {
        ++m_stats.disabledClicks;
        expectUnchanged(before, "a click on the disabled Stop");
        return;
    }
    expectStopped(before, "Stop");
}

void SoakSession::step(bool next, const SoakEvent &event)
{
    Форма1 &w = m_rig->window();
    ImageButton *button = next ? w.Изображение8 : w.Изображение4;
    const Snapshot before = snapshot();
    const bool enabled = button->isEnabled();
    const int entries = count();
    // The target is worked out from the selection, not from the playing entry, and before the
    // press moves it. In a list of 3, Next from 2 wraps to 0 and Previous from 0 wraps to 2. With
    // no selection Next gives 0, and Previous reaches -2 and so gives 2.
    int n = before.selected + (next ? 1 : -1);
    if (next && n >= entries) {
        n = 0;
    } else if (!next && n <= -1) {
        n = entries - 1;
    }
    countLastSecondCommand();
    press(button, event);
    const char *command = next ? "Next" : "Previous";
    if (!enabled) {
        ++m_stats.disabledClicks;
        expectUnchanged(
            before, next ? "a click on the disabled Next" : "a click on the disabled Previous");
        return;
    }
    // An empty list has no valid target, so this returns before n is used as an index.
    if (entries == 0) {
        const Snapshot after = snapshot();
        expect(!after.playingState && after.selected == -1 && after.file1 == kNoMedia
                && !after.playing1 && !after.playing2,
            "step-on-an-empty-list-stops", QString::fromLatin1(command));
        sawStop();
        return;
    }
    expectPlayFrom(n, command);
    // Holds whether or not an entry could be started.
    expect(snapshot().fader2 == 0, "step-resets-fader-2", QString::fromLatin1(command));
}

void SoakSession::typeLength(const SoakEvent &event)
{
    QLineEdit *box = m_rig->window().Текст2;
    const Snapshot before = snapshot();
    const bool enabled = box->isEnabled();
    // An index of 1 asks for real key presses, which are used when the text allows them.
    if (event.index == 1 && isTypeable(event.text)) {
        box->selectAll();
        // Typing replaces the selected text with the first key, but an empty text sends no key at
        // all, so Backspace has to delete the selection.
        if (event.text.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace);
        }
        QTest::keyClicks(box, event.text);
    } else if (enabled) {
        // Setting the text from code would work on a disabled box as well, which no user can do;
        // that case presses a key instead and expects nothing to happen.
        box->setText(event.text);
    } else {
        QTest::keyClicks(box, QStringLiteral("7"));
    }
    if (!enabled) {
        expectUnchanged(before, "typing into the disabled length box");
        return;
    }
    Snapshot expected = before;
    // The text must stay exactly as entered, even when it is no number; reading it as one is left
    // to those who use the length.
    expected.length = event.text;
    expect(snapshot() == expected, "the-length-box-takes-any-text",
        QStringLiteral("typing \"%1\" left \"%2\"").arg(event.text, box->text()));
    expectDecksUntouched("typing into the length box");
}

void SoakSession::stepLength(const SoakEvent &event)
{
    Форма1 &w = m_rig->window();
    const Snapshot before = snapshot();
    const bool enabled = w.UpDown2->isEnabled();
    const bool up = event.index > 0;
    // For this action the event's deck field chooses between a mouse click on the arrow and a key,
    // and a positive index means up.
    if (event.deck == 1) {
        (up ? w.UpDown2->upArrow() : w.UpDown2->downArrow())->click();
    } else {
        QTest::keyClick(w.UpDown2, up ? Qt::Key_Up : Qt::Key_Down);
    }
    if (!enabled) {
        expectUnchanged(before, "the disabled arrows of the length box");
        return;
    }
    // The number the text reads, rounded half to even and held within the 32-bit range, moved
    // by one and held within 0..999.
    const double read = std::nearbyint(parseNumber(before.length));
    // Text that is no number counts as 0, so up gives 1 and down stays at 0. A text that reads as
    // 2.5 rounds to 2, so up gives 3, and one that reads as 1200 ends at 999 in either direction.
    const double whole = std::isnan(read) ? 0 : std::clamp(read, -2147483648.0, 2147483647.0);
    Snapshot expected = before;
    expected.length
        = QString::number(std::clamp(qint64(whole) + (up ? 1 : -1), qint64(0), qint64(999)));
    // Matches 0 to 999 without leading zeros, sign or decimals, so "007" is refused.
    static const QRegularExpression wholeNumber(QStringLiteral("^(0|[1-9][0-9]{0,2})$"));
    expect(snapshot() == expected && wholeNumber.match(w.Текст2->text()).hasMatch(),
        "the-arrows-step-a-whole-number",
        QStringLiteral("an arrow turned \"%1\" into \"%2\"").arg(before.length, w.Текст2->text()));
    expectDecksUntouched("the length box's arrows");
}

void SoakSession::masterKey(const SoakEvent &event)
{
    Форма1 &w = m_rig->window();
    const Snapshot before = snapshot();
    // The event's index carries a Qt key code here, not a place in the list.
    QTest::keyClick(w.Slider5, Qt::Key(event.index));
    const std::optional<int> moved = masterAfterKey(before.master, event.index);
    Snapshot expected = before;
    if (moved) {
        expected.master = *moved;
        expected.levels = before.levels + 1;
    }
    const Snapshot after = snapshot();
    expect(after == expected, "master-keys-move-the-master-level-only",
        QStringLiteral("a key on the master slider left it at %1 (%2 levels sent, %3 before)")
            .arg(after.master)
            .arg(after.levels)
            .arg(before.levels));
    if (moved) {
        const QStringList &levels = m_rig->volume().levels();
        // The full level of 10 has to be sent as "65000". The emptiness test guards back(), while
        // the detail text uses value(), which is valid on an empty list too.
        expect(!levels.isEmpty() && levels.back() == QString::number(after.master * 6500),
            "master-level-is-the-slider-times-6500",
            QStringLiteral("slider %1 sent \"%2\"")
                .arg(after.master)
                .arg(levels.value(levels.size() - 1)));
    }
    expectDecksUntouched("a key on the master slider");
}

void SoakSession::clearLogs()
{
    m_rig->deck1().clearLog();
    m_rig->deck2().clearLog();
}

void SoakSession::press(QWidget *button, const SoakEvent &event)
{
    if (event.twice) {
        WindowRig::doubleClick(button);
    } else {
        click(button);
    }
}

bool SoakSession::isPaused() const
{
    return m_rig->window().transport().isPaused();
}

// The panel a user can reach is that of the visible deck. When both decks or neither are visible,
// whichplayer decides. The shown deck need not be the current one, which is why panelSeek works
// out for itself whether it is.
FakeDeck &SoakSession::shownDeck()
{
    WindowRig &r = *m_rig;
    if (r.deck1().isVisible() != r.deck2().isVisible()) {
        return r.deck1().isVisible() ? r.deck1() : r.deck2();
    }
    return r.window().whichplayer == 2 ? r.deck2() : r.deck1();
}

void SoakSession::panelPlay()
{
    const Snapshot before = snapshot();
    if (before.paused) {
        shownDeck().pressPanelPlay();
        const int current = before.whichplayer == 2 ? 2 : 1;
        const bool fading = before.incrmode == 1;
        Snapshot expected = before;
        expected.paused = false;
        // The decks that were sounding when the pause began should resume, but outside a fade just
        // the current one may. With deck 1 current, both held and no fade running, deck 2 must
        // stay silent.
        expected.playing1 = m_held1 && (current == 1 || fading);
        expected.playing2 = m_held2 && (current == 2 || fading);
        expect(snapshot() == expected, "panel-play-resumes-what-the-pause-held",
            QStringLiteral("the panel's play after a pause (deck 1 %1, deck 2 %2 held)")
                .arg(m_held1)
                .arg(m_held2));
        return;
    }
    if (before.playingState) {
        shownDeck().pressPanelPlay();
        expectUnchanged(before, "the panel's play while playing");
        return;
    }
    // The window's Play, as its button gives it.
    shownDeck().pressPanelPlay();
    if (m_shadow.paths.isEmpty()) {
        expect(!snapshot().playingState, "play-on-an-empty-list-only-unloads",
            QStringLiteral("the panel's play on an empty list"));
        return;
    }
    // While stopped, the panel's play is held to the same rules as the window's Play button,
    // including the start from entry 0 when nothing is selected.
    expectPlayFrom(before.selected == -1 ? 0 : before.selected, "the panel's play");
}

void SoakSession::panelPause()
{
    WindowRig &r = *m_rig;
    const Snapshot before = snapshot();
    shownDeck().pressPanelPause();
    if (!before.playingState || before.paused) {
        expectUnchanged(before, "the panel's pause while stopped or paused");
        return;
    }
    ++m_stats.pauses;
    // Remembered from before the pause, because afterwards both decks read as not playing and
    // nothing in the snapshot tells which one should resume.
    m_held1 = before.playing1;
    m_held2 = before.playing2;
    Snapshot expected = before;
    expected.paused = true;
    expected.playing1 = false;
    expected.playing2 = false;
    expect(snapshot() == expected && r.deck1().CurrentPosition() == before.position1
            && r.deck2().CurrentPosition() == before.position2,
        "a-pause-holds-the-decks-in-their-place",
        QStringLiteral("the panel's pause changed more than the decks' playing"));
}

void SoakSession::panelStop()
{
    const Snapshot before = snapshot();
    shownDeck().pressPanelStop();
    // A paused player is still in the playing state, so a stop during a pause takes the full check
    // below.
    if (!before.playingState) {
        expectUnchanged(before, "the panel's stop while stopped");
        return;
    }
    expectStopped(before, "the panel's stop");
}

void SoakSession::panelSeek(const SoakEvent &event)
{
    FakeDeck &deck = shownDeck();
    const Snapshot before = snapshot();
    // The number is found by comparing addresses, so shownDeck must return a reference to the
    // rig's own deck and not a copy.
    const int number = &deck == &m_rig->deck1() ? 1 : 2;
    const bool current = number == (before.whichplayer == 2 ? 2 : 1);
    const bool hasMedia = deck.Duration() > 0;
    // For a seek the event's seconds are a fraction of the track: 0.5 on a 30 s track asks for
    // second 15.
    deck.pressPanelSeek(event.seconds * deck.Duration());
    Snapshot after = snapshot();
    Snapshot expected = before;
    // The new positions are taken as they are; the rule here is that nothing besides them changes,
    // apart from the playing flag set below.
    expected.position1 = after.position1;
    expected.position2 = after.position2;
    // The current deck of a running player plays on from where it was put, even one that had
    // just played to its end; paused, it does when the pause ends.
    const bool playsOn
        = current && hasMedia && before.playingState && !before.stopDue && !before.paused;
    if (playsOn) {
        (number == 1 ? expected.playing1 : expected.playing2) = true;
    }
    // Nothing sounds during a pause, so the effect of the seek is noted for panelPlay. Without it,
    // a deck that had reached its end before the pause would be expected to stay silent on
    // resuming.
    if (current && hasMedia && before.playingState && !before.stopDue && before.paused) {
        (number == 1 ? m_held1 : m_held2) = true;
    }
    expect(after == expected, "a-seek-moves-only-the-deck",
        QStringLiteral("a seek on the panel of deck %1 changed more than its position")
            .arg(number));
}
