#pragma once

#include <QImage>

// The window icon, a sound card with a loudspeaker, as 16-colour palette images, each size drawn
// on its own (a scaled-down 32 px icon turns to mush at 16 px).
QImage drawIcon32();
QImage drawIcon16();
