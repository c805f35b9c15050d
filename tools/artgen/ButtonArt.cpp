#include "ButtonArt.h"

#include "Blur.h"
#include "Palette.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

namespace {

// The sizes are the buttons' places in the window's row; a picture of another size would shift
// the row's look, so they are fixed here and nowhere else.
constexpr std::array kButtons {
    ButtonDrawing {"add", {52, 23}, GlyphShape::Word, "add"},
    ButtonDrawing {"rem", {52, 23}, GlyphShape::Word, "rem"},
    ButtonDrawing {"clr", {53, 23}, GlyphShape::Word, "clr"},
    ButtonDrawing {"rev", {58, 23}, GlyphShape::Word, "<<"},
    ButtonDrawing {"stop", {38, 23}, GlyphShape::Square, nullptr},
    ButtonDrawing {"play", {35, 23}, GlyphShape::Triangle, nullptr},
    ButtonDrawing {"ff", {46, 23}, GlyphShape::Word, ">>"},
};

// The signs << and >> are thinner than letters of the same size, so they are set larger to weigh
// the same on the row.
QFont glyphFont(const QString &text)
{
    const bool sign = !text.front().isLetter();
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(sign ? 19 : 16);
    return font;
}

void fillBody(QImage &image, ButtonLook look)
{
    QPainter painter(&image);
    const QRectF area(image.rect());
    QLinearGradient body(area.topLeft(), area.bottomLeft());
    if (look == ButtonLook::Pressed) {
        body.setColorAt(0, palette::kDeep);
        body.setColorAt(1, palette::kPanelLift);
    } else {
        body.setColorAt(0, palette::kButtonTop);
        body.setColorAt(1, palette::kButtonBottom);
    }
    painter.fillRect(area, body);
    if (look == ButtonLook::Released) {
        QLinearGradient gloss(area.topLeft(), QPointF(0, area.height() / 2));
        gloss.setColorAt(0, QColor(255, 255, 255, 90));
        gloss.setColorAt(1, QColor(255, 255, 255, 12));
        painter.fillRect(QRectF(0, 0, area.width(), area.height() / 2), gloss);
    }
}

// Two rings of one-pixel lines: light above and left with dark below and right reads as raised,
// the reverse as pushed in.
void drawBevel(QImage &image, ButtonLook look)
{
    const bool sunken = look == ButtonLook::Pressed;
    const std::array<QColor, 2> upper = sunken
        ? std::array {palette::kDeep, palette::kEdgeDark}
        : std::array {palette::kEdgeLight, palette::kEdgeSoft};
    const std::array<QColor, 2> lower = sunken ? std::array {palette::kEdgeMid, palette::kEdgeSoft}
                                               : std::array {palette::kDeep, palette::kEdgeDark};
    QPainter painter(&image);
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (int ring = 0; ring < 2; ++ring) {
        painter.setPen(upper[ring]);
        painter.drawLine(ring, ring, right - ring, ring);
        painter.drawLine(ring, ring, ring, bottom - ring);
        painter.setPen(lower[ring]);
        painter.drawLine(ring, bottom - ring, right - ring, bottom - ring);
        painter.drawLine(right - ring, ring + 1, right - ring, bottom - ring);
    }
}

// The glyph alone on a transparent layer, so the same shape can be laid down as shadow, glow and
// face.
QImage glyphLayer(const ButtonDrawing &button, const QColor &colour, QPoint offset)
{
    QImage layer(button.size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(offset);
    const QPointF centre(button.size.width() / 2.0, button.size.height() / 2.0);
    switch (button.shape) {
    case GlyphShape::Word: {
        const QString text = QString::fromLatin1(button.text);
        const QFont font = glyphFont(text);
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
        // Whole-pixel baselines keep the hinted strokes sharp.
        const QPointF origin(
            std::round(centre.x() - ink.center().x()), std::round(centre.y() - ink.center().y()));
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(origin, text);
        break;
    }
    case GlyphShape::Square:
        painter.fillRect(QRectF(centre.x() - 5, centre.y() - 5, 10, 10), colour);
        break;
    case GlyphShape::Triangle: {
        QPainterPath triangle;
        triangle.moveTo(centre.x() - 5, centre.y() - 6);
        triangle.lineTo(centre.x() + 6, centre.y());
        triangle.lineTo(centre.x() - 5, centre.y() + 6);
        triangle.closeSubpath();
        painter.fillPath(triangle, colour);
        break;
    }
    }
    return layer;
}

QColor faceColour(const ButtonDrawing &button, ButtonLook look)
{
    if (look == ButtonLook::Pressed) {
        return palette::kGlyphLit;
    }
    return button.shape == GlyphShape::Word ? palette::kWhite : palette::kGlyphBlue;
}

} // namespace

std::span<const ButtonDrawing> buttonDrawings()
{
    return kButtons;
}

QImage drawButton(const ButtonDrawing &button, ButtonLook look)
{
    QImage image(button.size, QImage::Format_RGB32);
    fillBody(image, look);
    drawBevel(image, look);

    // A pressed key's face moves down and right with the bevel, and lights up.
    const QPoint offset = look == ButtonLook::Pressed ? QPoint(1, 1) : QPoint(0, 0);
    QPainter painter(&image);
    if (look == ButtonLook::Pressed) {
        const QImage glow = blurred(glyphLayer(button, palette::kGlow, offset), 2);
        painter.drawImage(0, 0, glow);
    } else {
        painter.drawImage(0, 0, glyphLayer(button, palette::kDeep, offset + QPoint(1, 1)));
    }
    painter.drawImage(0, 0, glyphLayer(button, faceColour(button, look), offset));
    return image;
}
