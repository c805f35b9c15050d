/*
 * Judges the player window and its two fake decks against rules that must hold in whatever state
 * an event has left them. check() runs the groups of rules in turn over the window, the decks and
 * the shadow playlist, and expect() keeps the first broken rule together with a text dump of the
 * window. The shadow's sync state decides how much can be demanded: the rules that tie a deck to
 * one particular entry apply only while it is InStep, and looser ones hold otherwise.
 */
#include "StandingRules.h"

#include "FaderRange.h"
#include "ImageButton.h"
#include "Playlist.h"
#include "SoakEvent.h"
#include "Transport.h"
#include "WindowRig.h"

#include <QLineEdit>
#include <QSlider>

namespace {

const QString kMarker = Playlist::kMarker;

QString deckState(const char *name, const FakeDeck &deck)
{
    return QStringLiteral("%1: \"%2\" at %3 of %4 s, %5, volume %6\n")
        .arg(QLatin1String(name), deck.FileName(), exactDecimal(deck.CurrentPosition()),
            exactDecimal(deck.Duration()),
            deck.isPlaying() ? QStringLiteral("playing") : QStringLiteral("not playing"))
        .arg(deck.volume());
}

} // namespace

// Matches by position and full text, so of two entries with the same path only the one that
// carries the marker is found. A marker in front of a text that differs from paths at that index
// gives -1, the same as no marker.
int markedIndex(WindowRig &rig, const QStringList &paths)
{
    const QStringList entries = rig.entries();
    for (int i = 0; i < entries.size() && i < paths.size(); ++i) {
        if (entries[i] == kMarker + paths[i]) {
            return i;
        }
    }
    return -1;
}

// Goes by the prefix alone, so it also counts a marker that markedIndex() misses because the rest
// of the text is not the expected path. That is why the stopped state is judged by this count and
// not by the index.
int markerCount(WindowRig &rig)
{
    int marked = 0;
    for (const QString &text : rig.entries()) {
        marked += text.startsWith(kMarker) ? 1 : 0;
    }
    return marked;
}

QString windowState(WindowRig &rig)
{
    WindowRig &r = rig;
    const Форма1 &w = r.window();
    QString state = QStringLiteral("list:\n");
    const QStringList entries = r.entries();
    for (int i = 0; i < entries.size(); ++i) {
        const QString note = w.playlist().skipNote(i);
        state
            += QStringLiteral("  %1: \"%2\"%3\n")
                   .arg(i)
                   .arg(entries[i], note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(note));
    }
    // An unset filnum or incrmode is printed as "unset", to keep it apart from a real 0. "mixed"
    // means that the buttons match neither transport state, which checkTransport() reports as a
    // failure.
    state
        += QStringLiteral("selected %1, filnum %2, whichplayer %3, incrmode %4, %5 state\n")
               .arg(w.playlist().selectedIndex())
               .arg(w.filnum.isSet() ? QString::number(w.filnum.value()) : QStringLiteral("unset"))
               .arg(w.whichplayer.value())
               .arg(w.incrmode.isSet() ? QString::number(w.incrmode.value())
                                       : QStringLiteral("unset"))
               .arg(r.inPlayingState()      ? QStringLiteral("playing")
                       : r.inStoppedState() ? QStringLiteral("stopped")
                                            : QStringLiteral("mixed"));
    state += QStringLiteral("skipped %1%2%3\n")
                 .arg(w.skipped)
                 .arg(w.stopDue ? QStringLiteral(", the player stops at the next tick") : QString())
                 .arg(w.transport().isPaused() ? QStringLiteral(", paused") : QString());
    state += QStringLiteral("faders %1 / %2, length box \"%3\"\n")
                 .arg(w.Slider1->value())
                 .arg(w.Slider2->value())
                 .arg(w.Текст2->text());
    state += deckState("deck 1", r.deck1()) + deckState("deck 2", r.deck2());
    return state;
}

StandingRules::StandingRules(WindowRig &rig, const ShadowPlaylist &shadow)
    : m_rig(rig)
    , m_shadow(shadow)
{ }

// The order matters, as only the first failure is kept: the list, the faders and the transport
// state come first because the later groups build on them. A failure is not cleared here, so a
// further call on the same object returns the same one.
std::optional<Violation> StandingRules::check()
{
    checkList();
    checkFaders();
    checkTransport();
    checkDeckLogs();
    checkMarker();
    checkMixer();
    checkSkips();
    return m_failure;
}

// The caller builds `detail` before the call even when the rule holds, while the dump of the
// window is made only for the first failure.
void StandingRules::expect(bool holds, const char *check, const QString &detail)
{
    if (!holds && !m_failure) {
        m_failure = Violation {
            QString::fromLatin1(check), detail + QLatin1Char('\n') + windowState(m_rig)};
    }
}

bool StandingRules::isPlaying() const
{
    return m_rig.inPlayingState();
}

int StandingRules::count() const
{
    return m_rig.window().playlist().count();
}

// Any value of whichplayer other than 2 selects deck 1 here and deck 2 in otherDeck(), so the two
// never return the same deck. checkList() reports a value outside 1 and 2 before the rules that
// use these decks run.
Deck &StandingRules::currentDeck()
{
    return m_rig.window().whichplayer == 2 ? static_cast<Deck &>(m_rig.deck2()) : m_rig.deck1();
}

Deck &StandingRules::otherDeck()
{
    return m_rig.window().whichplayer == 2 ? static_cast<Deck &>(m_rig.deck1()) : m_rig.deck2();
}

void StandingRules::checkList()
{
    const QStringList entries = m_rig.entries();
    expect(entries.size() == m_shadow.paths.size(), "list-holds-what-was-added",
        QStringLiteral("%1 entries, %2 added and not removed")
            .arg(entries.size())
            .arg(m_shadow.paths.size()));
    // Stops at the shorter of the two lists; a difference in length has already failed above.
    for (int i = 0; i < entries.size() && i < m_shadow.paths.size(); ++i) {
        expect(entries[i] == m_shadow.paths[i] || entries[i] == kMarker + m_shadow.paths[i],
            "list-holds-what-was-added",
            QStringLiteral("entry %1 reads \"%2\", added as \"%3\"")
                .arg(i)
                .arg(entries[i], m_shadow.paths[i]));
    }
    expect(markerCount(m_rig) <= 1, "one-marker-at-most",
        QStringLiteral("%1 entries carry the marker").arg(markerCount(m_rig)));

    const Форма1 &w = m_rig.window();
    expect(w.whichplayer == 1 || w.whichplayer == 2, "one-current-deck",
        QStringLiteral("whichplayer %1").arg(w.whichplayer.value()));
    // Unset is accepted beside 0 and 1, and the rules below treat it as no fade.
    expect(!w.incrmode.isSet() || w.incrmode == 0 || w.incrmode == 1, "incrmode-is-a-flag",
        QStringLiteral("incrmode %1").arg(w.incrmode.value()));
}

void StandingRules::checkFaders()
{
    for (const int number : {1, 2}) {
        const int value = m_rig.fader(number).value();
        expect(value >= 0 && value <= kFaderTop, "faders-within-0-to-40",
            QStringLiteral("fader %1 reads %2").arg(number).arg(value));
        // A fader at the top stands for volume 0 and each step below it takes off 100, so ten
        // steps down must read -1000.
        expect(m_rig.deck(number).volume() == (value - kFaderTop) * 100,
            "deck-volume-follows-its-fader",
            QStringLiteral("fader %1 at %2, deck volume %3")
                .arg(number)
                .arg(value)
                .arg(m_rig.deck(number).volume()));
    }
}

void StandingRules::checkTransport()
{
    const Форма1 &w = m_rig.window();
    // The two readings must differ: both false means the buttons are mixed, both true that they
    // contradict each other. The later groups rely on this when they take "not playing" to mean
    // stopped.
    expect(m_rig.inPlayingState() != m_rig.inStoppedState(), "one-transport-state",
        QStringLiteral("the buttons are in neither transport state"));
    expect(
        w.Изображение1->isEnabled() && w.Изображение2->isEnabled() && w.Изображение3->isEnabled(),
        "edit-buttons-always-enabled", QStringLiteral("Add, Remove or Clear is disabled"));
}

void StandingRules::checkDeckLogs()
{
    for (const int number : {1, 2}) {
        const FakeDeck &deck = m_rig.deck(number);
        // Goes through the logged calls and not just the name held now, so a wrong path that was
        // soon replaced is still caught.
        for (const QString &call : deck.log()) {
            static const QString kSet = QStringLiteral("setFileName ");
            if (!call.startsWith(kSet)) {
                continue;
            }
            const QString path = call.mid(kSet.size());
            expect(!path.startsWith(kMarker), "a-deck-never-gets-the-marker",
                QStringLiteral("deck %1 was given \"%2\"").arg(number).arg(path));
            // kNoMedia is the one name allowed that was not added; any other must have a duration
            // in the shadow.
            expect(path == kNoMedia || m_shadow.durations.contains(path),
                "a-deck-gets-only-added-paths",
                QStringLiteral("deck %1 was given \"%2\"").arg(number).arg(path));
        }
        // Covers the name the deck holds now, even when the call that set it is not in the log.
        expect(!deck.FileName().startsWith(kMarker), "a-deck-never-gets-the-marker",
            QStringLiteral("deck %1 holds \"%2\"").arg(number).arg(deck.FileName()));
    }
}

void StandingRules::checkMarker()
{
    WindowRig &r = m_rig;
    const int marked = markedIndex(m_rig, m_shadow.paths);
    // A paused player still counts as playing, so this does not return and the marker rules below
    // apply during a pause too.
    if (isPlaying() && m_rig.window().transport().isPaused()) {
        expect(!r.deck1().isPlaying() && !r.deck2().isPlaying(), "a-pause-holds-both-decks",
            QStringLiteral("a deck plays while the player is paused"));
    }
    if (!isPlaying()) {
        expect(!m_rig.window().transport().isPaused(), "no-pause-when-stopped",
            QStringLiteral("the stopped player says it is paused"));
        expect(markerCount(m_rig) == 0, "no-marker-when-stopped",
            QStringLiteral("entry %1 keeps the marker in the stopped state").arg(marked));
        expect(!r.deck1().isPlaying() && !r.deck2().isPlaying(), "decks-silent-when-stopped",
            QStringLiteral("a deck plays in the stopped state"));
        return;
    }
    const qint64 filnum = r.window().filnum;
    const int entries = count();
    const QString currentEntry = kMarker + currentDeck().FileName();
    // While a track plays, filnum is the index of the entry after it: with the entry at index 2
    // playing, filnum is 3 and the marker stands at 3 - 1 = 2. In a list of three, 3 <= 3 still
    // takes this branch. At the end of that track filnum is 4, past the count, and the marker is
    // still on 2, now filnum - 2. stopDue is tested as well because entries added before the stop
    // can lift the count to 4 or more, which would wrongly bring the case back here.
    if (filnum <= entries && !r.window().stopDue) {
        expect(marked == -1 || marked == filnum - 1, "marker-stands-at-filnum-1",
            QStringLiteral("entry %1 is marked, filnum is %2").arg(marked).arg(filnum));
        // Out of step the marker may be missing, so -1 passes above. In step it must be there, and
        // its entry must name the very file the current deck holds.
        if (m_shadow.sync == MarkerSync::InStep) {
            expect(marked == filnum - 1 && r.entry(marked) == currentEntry,
                "marker-names-the-current-deck",
                QStringLiteral("entry %1 is marked, filnum is %2, the current deck holds \"%3\"")
                    .arg(marked)
                    .arg(filnum)
                    .arg(currentDeck().FileName()));
        }
        return;
    }
    // The current track has ended with no entry after it that can play: the marker waits on it
    // for the engine's Stop on the next tick, whatever was added meanwhile.
    expect(marked == -1 || marked == filnum - 2, "marker-stands-at-filnum-2-at-the-end",
        QStringLiteral("entry %1 is marked, filnum is %2 past the end").arg(marked).arg(filnum));
    // The same stricter demand as in the branch above, with the marker one place further behind
    // filnum.
    if (m_shadow.sync == MarkerSync::InStep) {
        expect(marked == filnum - 2 && r.entry(marked) == currentEntry,
            "marker-names-the-current-deck",
            QStringLiteral("at the end of the list entry %1 is marked, filnum is %2, the current "
                           "deck holds \"%3\"")
                .arg(marked)
                .arg(filnum)
                .arg(currentDeck().FileName()));
    }
}

void StandingRules::checkMixer()
{
    WindowRig &r = m_rig;
    const Форма1 &w = r.window();
    const int fader1 = w.Slider1->value();
    const int fader2 = w.Slider2->value();
    if (!isPlaying()) {
        // As the window opened, after a Play on an empty list, or after a Stop.
        const bool atRest = (fader1 == 10 && fader2 == 10) || (fader1 == kFaderTop && fader2 == 10)
            || (fader1 == kFaderTop && fader2 == 0);
        expect(atRest, "stopped-faders-at-rest",
            QStringLiteral("faders %1 / %2 in the stopped state").arg(fader1).arg(fader2));
        expect(!w.incrmode.isSet() || w.incrmode == 0, "no-fade-when-stopped",
            QStringLiteral("incrmode %1 in the stopped state").arg(w.incrmode.value()));
        return;
    }
    // From here on the faders are named by role, current and other, as either deck can be the one
    // playing. 3 - current gives the number of the other deck: 2 for 1, and 1 for 2.
    const int current = w.whichplayer == 2 ? 2 : 1;
    const int currentFader = current == 1 ? fader1 : fader2;
    const int otherFader = current == 1 ? fader2 : fader1;
    // With no fade running the other fader has two legal resting places, 0 and 10, but its deck
    // must be silent at both.
    if (w.incrmode != 1) {
        expect(currentFader == kFaderTop && (otherFader == 0 || otherFader == 10),
            "solo-deck-alone-at-full-level",
            QStringLiteral("no fade runs, the current deck's fader is at %1, the other's at %2")
                .arg(currentFader)
                .arg(otherFader));
        expect(!r.deck(3 - current).isPlaying(), "solo-other-deck-silent",
            QStringLiteral("no fade runs, yet deck %1 plays").arg(3 - current));
        return;
    }
    // The incoming deck rises to the top before the current one starts to fall, so one of the two
    // is at the top throughout. With a top of 40, current and incoming may read 40 and 15, then 40
    // and 40, then 25 and 40, but never 30 and 30.
    expect(currentFader == kFaderTop || otherFader == kFaderTop, "fade-in-before-fade-out",
        QStringLiteral("in a fade the current deck's fader is at %1, the incoming one at %2")
            .arg(currentFader)
            .arg(otherFader));
    if (m_shadow.sync == MarkerSync::InStep) {
        // skipped counts the entries passed over from filnum on. With filnum 3 and skipped 2,
        // entries 3 and 4 were passed over and the incoming deck must hold entry 5.
        const qint64 next = w.filnum + w.skipped;
        expect(next < count() && otherDeck().FileName() == m_shadow.paths.value(int(next)),
            "a-fade-plays-the-next-entry",
            QStringLiteral("the incoming deck holds \"%1\", entry filnum %2 + %3 is \"%4\"")
                .arg(otherDeck().FileName())
                .arg(w.filnum)
                .arg(w.skipped)
                .arg(r.entry(next)));
        // The shadow works out the same index on its own from what it knows can play, so an engine
        // that skips one entry too many or too few is caught even if the deck and the count agree.
        expect(m_shadow.firstPlayable(w.filnum) == next, "no-playable-entry-is-passed-over",
            QStringLiteral("the fade brings in entry %1, the first that can play after the "
                           "playing one is %2")
                .arg(next)
                .arg(m_shadow.firstPlayable(w.filnum)));
    }
}

void StandingRules::checkSkips()
{
    const Форма1 &w = m_rig.window();
    const Playlist &list = w.playlist();
    for (int i = 0; i < count() && i < m_shadow.paths.size(); ++i) {
        const QString note = list.skipNote(i);
        const QString &path = m_shadow.paths[i];
        // Works in one direction only: a note must be deserved and give the right reason, but an
        // unplayable entry without a note is no failure here, since the engine may not have tried
        // it yet.
        if (!note.isEmpty()) {
            expect(!m_shadow.canPlay(path) && note == m_shadow.skipNotes.value(path),
                "a-skipped-entry-shows-why",
                QStringLiteral("entry %1 (%2) reads the note \"%3\"")
                    .arg(i)
                    .arg(m_shadow.canPlay(path) ? QStringLiteral("playable")
                                                : m_shadow.skipNotes.value(path))
                    .arg(note));
        }
    }
    // Once the last track has ended the engine tries nothing more: it stops at the next tick.
    if (!isPlaying() || m_shadow.sync != MarkerSync::InStep || w.stopDue) {
        return;
    }
    const qint64 from = w.filnum;
    // Here the note is required. With filnum 3 and skipped 2 it looks at entries 3 and 4, and each
    // must be unplayable and say why. The test against count() keeps the loop inside the list.
    for (qint64 i = from; i < from + w.skipped && i < count(); ++i) {
        expect(!m_shadow.canPlay(m_shadow.paths.value(int(i))) && !list.skipNote(i).isEmpty(),
            "an-entry-is-played-or-skipped-for-a-reason-it-shows",
            QStringLiteral("entry %1 was passed over; it %2 play and its note reads \"%3\"")
                .arg(i)
                .arg(m_shadow.canPlay(m_shadow.paths.value(int(i))) ? QStringLiteral("can")
                                                                    : QStringLiteral("cannot"))
                .arg(list.skipNote(i)));
    }
    const int marked = markedIndex(m_rig, m_shadow.paths);
    // No marker is not a failure in this group; checkMarker() has already demanded one where it
    // must stand.
    if (marked >= 0) {
        expect(m_shadow.canPlay(m_shadow.paths[marked]) && list.skipNote(marked).isEmpty(),
            "the-marked-entry-can-play",
            QStringLiteral("entry %1 is marked, with the note \"%2\"")
                .arg(marked)
                .arg(list.skipNote(marked)));
    }
}
