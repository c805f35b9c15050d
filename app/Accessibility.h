#pragma once

#include <QColor>
#include <QPalette>

class Форма1;

// Gives every control a name and a description that screen readers speak, and makes the picture
// buttons buttons to them, with a press action that runs the button's command. Nothing visible
// changes.
void describeControls(Форма1 &window);

// The text colour for a box on `background`: `preferred` where it reads against it at least as
// well as the layout's own colours do under the standard palette, else the palette role that
// contrasts most, so the box stays readable under a dark palette.
QColor readableTextOn(const QColor &background, const QColor &preferred, const QPalette &palette);

// The contrast ratio of two colours as the web's accessibility guidelines define it, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);
