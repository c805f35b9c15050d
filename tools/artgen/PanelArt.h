#pragma once

#include <QImage>
#include <QPoint>

// Where the title strip sits on the background; the strip is cut from the background there, so
// its edges run on seamlessly into the tab around it.
inline constexpr QPoint kTitleOrigin {0, 40};

QImage drawBackground();
QImage drawTitle(const QImage &background);
