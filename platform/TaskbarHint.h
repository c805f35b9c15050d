#pragma once

class QWidget;

// Keeps a top-level window out of the taskbar. Call it before the window is first shown; it does
// nothing on window systems other than X11.
void keepOutOfTaskbar(QWidget &window);
