#include "RemoveCommand.h"

#include "Deck.h"
#include "FaderRange.h"
#include "PlayerControls.h"
#include "Playlist.h"
#include "Transport.h"

#include <QSlider>

namespace {

// The entry the other deck fades in is going: that deck stops and the faders go back to where a
// fade starts from, so the fade begins again with the entry that now follows. Left playing, the
// removed file would be handed over to and the entry after it marked in its place.
void callOffTheFade(PlayerControls &controls)
{
    const bool deck1Current = controls.whichplayer != 2;
    Deck &incoming = deck1Current ? controls.deck2 : controls.deck1;
    incoming.Stop();
    incoming.setCurrentPosition(0);
    (deck1Current ? controls.fader2 : controls.fader1).setValue(kFaderBottom);
    (deck1Current ? controls.fader1 : controls.fader2).setValue(kFaderTop);
    controls.incrmode = 0;
}

} // namespace

void removeSelectedEntry(PlayerControls &controls, Transport &transport)
{
    Playlist &list = controls.list;
    if (list.count() == 0) {
        return;
    }
    if (list.selectedIndex() == -1) {
        list.select(0);
    }
    const QString text = list.entryText(list.selectedIndex());
    if (text == Playlist::kMarker + controls.deck1.FileName()
        || text == Playlist::kMarker + controls.deck2.FileName()) {
        transport.Stop();
    }
    const qint32 index = list.selectedIndex();
    const qint64 incoming = controls.filnum + controls.skipped;
    if (controls.isPlaying() && controls.incrmode == 1 && index == incoming) {
        callOffTheFade(controls);
    }
    list.remove(index);
    // Keep the marked entry at filnum - 1 and the next entry at filnum when an entry above the
    // playing one goes, so the engine and Stop go on acting on the right entries.
    if (index < controls.filnum - 1) {
        controls.filnum = controls.filnum - 1;
    } else if (index >= controls.filnum && index < incoming) {
        controls.skipped = controls.skipped - 1;
    }
}
