#pragma once

#include <QColor>

// One family of blues shared by every picture, so the panel, the title strip and the buttons
// read as one skin. kPanel is the window's own colour: the "Speed" label is filled with it and
// stands on the background picture, so the two must match.
namespace palette {

inline const QColor kPanel {0x00, 0x33, 0x99};
inline const QColor kPanelLift {0x0c, 0x42, 0xab};
inline const QColor kEdgeLight {0x8c, 0xb0, 0xf5};
inline const QColor kEdgeMid {0x4f, 0x7d, 0xdb};
inline const QColor kEdgeSoft {0x25, 0x57, 0xc0};
inline const QColor kEdgeDark {0x00, 0x1c, 0x66};
inline const QColor kDeep {0x00, 0x10, 0x44};
inline const QColor kButtonTop {0x1f, 0x52, 0xc0};
inline const QColor kButtonBottom {0x00, 0x27, 0x7a};
inline const QColor kGlyphBlue {0x9c, 0xcb, 0xff};
inline const QColor kGlyphLit {0xdc, 0xf6, 0xff};
inline const QColor kGlow {0x5c, 0xd0, 0xff};
inline const QColor kWhite {0xff, 0xff, 0xff};

} // namespace palette
