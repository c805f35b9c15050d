#include "RemoveCommand.h"

#include "Deck.h"
#include "PlayerControls.h"
#include "PlaylistModel.h"
#include "Transport.h"

void removeSelectedEntry(PlayerControls &controls, Transport &transport)
{
    PlaylistModel &list = controls.list;
    if (list.count() == 0) {
        return;
    }
    if (list.selectedIndex() == -1) {
        list.select(0);
    }
    const QString text = list.entryText(list.selectedIndex());
    if (text == PlaylistModel::kMarker + controls.deck1.FileName()
        || text == PlaylistModel::kMarker + controls.deck2.FileName()) {
        transport.Stop();
    }
    const qint32 index = list.selectedIndex();
    list.remove(index);
    // Keep the marked entry at filnum - 1 and the next entry at filnum when an entry above the
    // playing one goes, so the engine and Stop go on acting on the right entries.
    if (index < controls.filnum - 1) {
        controls.filnum = controls.filnum - 1;
    }
}
