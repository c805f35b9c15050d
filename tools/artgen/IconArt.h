#pragma once

#include <QImage>

// The window icon, a sound card with a loudspeaker, as 16-colour palette images, each size drawn
// on its own (a scaled-down 32 px icon turns to mush at 16 px).
QImage drawIcon32();
QImage drawIcon16();

// The 32 px icon enlarged for the desktop's software centre and launchers (48, 64, 128 px):
// every pixel of it becomes a square block, so it stays as sharp as the original.
QImage drawIconEnlarged(int side);
// The same picture as scalable SVG, one rectangle per run of equal pixels in a row.
QByteArray drawIconSvg();
