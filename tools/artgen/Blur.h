#pragma once

#include <QImage>

// A soft shadow or glow: three box passes approximate a Gaussian closely enough for a few pixels
// of spread, and need no image-effects module.
QImage blurred(const QImage &image, int radius);
