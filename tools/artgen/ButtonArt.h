#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <span>

// The built-in look is what the window shows before a button is first pressed; the skin's
// released look is the same key with a little gloss, and the pressed look is sunken with a lit
// glyph, so the two skin pictures are told apart at a glance.
enum class ButtonLook { BuiltIn, Released, Pressed };

enum class GlyphShape { Word, Square, Triangle };

struct ButtonDrawing
{
    const char *stem;
    QSize size;
    GlyphShape shape;
    const char *text; // for GlyphShape::Word only
};

std::span<const ButtonDrawing> buttonDrawings();

QImage drawButton(const ButtonDrawing &button, ButtonLook look);
