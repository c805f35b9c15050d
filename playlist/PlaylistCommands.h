#pragma once

class OpenFileDialog;
class Playlist;

// Add: asks for one file in the open-file dialog and appends its full path as it was chosen.
// GUI thread only; the dialog is modal, and the window's timer goes on ticking while it is open.
void addEntryFromDialog(Playlist &list, OpenFileDialog &dialog);

// Clear: removes every entry, and nothing else.
void clearEntries(Playlist &list);
