#pragma once

struct PlayerControls;
class Transport;

// Remove: deletes the selected entry (the first when none is selected), stopping playback first
// when that entry is the one playing. GUI thread only.
void removeSelectedEntry(PlayerControls &controls, Transport &transport);
