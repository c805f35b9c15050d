#include "PanelArt.h"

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

constexpr QSize kWindowSize {350, 250};
constexpr QSize kTabSize {230, 65};
constexpr qreal kTabCornerRadius = 18;
constexpr QSize kTitleSize {220, 23};

// The tab is square where it meets the window's top and left edges and rounded only at its free
// lower right corner.
QPainterPath tabOutline()
{
    const qreal w = kTabSize.width();
    const qreal h = kTabSize.height();
    const qreal r = kTabCornerRadius;
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.lineTo(w, h - r);
    path.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(0, h);
    path.closeSubpath();
    return path;
}

void drawTabShadow(QPainter &painter)
{
    QImage shadow(kWindowSize, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter layer(&shadow);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.translate(3, 4);
        layer.fillPath(tabOutline(), QColor(0, 8, 34, 200));
    }
    painter.drawImage(0, 0, blurred(shadow, 2));
}

void drawTab(QPainter &painter)
{
    const QPainterPath outline = tabOutline();
    QLinearGradient body(0, 0, 0, kTabSize.height());
    body.setColorAt(0, QColor(0x1c, 0x52, 0xc2));
    body.setColorAt(1, palette::kPanelLift);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, body);

    // A dark rim along the free edges and a lighter line just inside it make the tab's edge read
    // as bevelled rather than cut out.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette::kEdgeDark, 1.0));
    painter.translate(-0.5, -0.5);
    painter.drawPath(outline);
    painter.translate(-1, -1);
    painter.setPen(QPen(palette::kEdgeMid, 1.0));
    painter.drawPath(outline);
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
}

// A one-pixel sunken groove around a region: dark above and left, light below and right.
void drawGroove(QPainter &painter, const QRect &inner)
{
    const QRect ring = inner.adjusted(-1, -1, 1, 1);
    painter.setPen(palette::kEdgeDark);
    painter.drawLine(ring.topLeft(), ring.topRight());
    painter.drawLine(ring.topLeft(), ring.bottomLeft());
    painter.setPen(palette::kEdgeSoft);
    painter.drawLine(ring.bottomLeft(), ring.bottomRight());
    painter.drawLine(ring.topRight(), ring.bottomRight());
}

// The window's own edge: three rings, lighter than the panel all round and lightest towards the
// light, so the frameless window still has a visible rim.
void drawWindowBevel(QPainter &painter)
{
    const std::array upper {palette::kEdgeLight, palette::kEdgeMid, palette::kEdgeSoft};
    const std::array lower {palette::kEdgeSoft, QColor(0x17, 0x47, 0xad), palette::kEdgeDark};
    const int right = kWindowSize.width() - 1;
    const int bottom = kWindowSize.height() - 1;
    for (int ring = 0; ring < 3; ++ring) {
        painter.setPen(upper[ring]);
        painter.drawLine(ring, ring, right - ring, ring);
        painter.drawLine(ring, ring, ring, bottom - ring);
        painter.setPen(lower[ring]);
        painter.drawLine(ring, bottom - ring, right - ring, bottom - ring);
        painter.drawLine(right - ring, ring + 1, right - ring, bottom - ring);
    }
}

} // namespace

QImage drawBackground()
{
    QImage image(kWindowSize, QImage::Format_RGB32);
    image.fill(palette::kPanel);
    QPainter painter(&image);
    drawTabShadow(painter);
    drawTab(painter);
    // Grooves just outside the playlist and the button row seat them in the panel.
    drawGroove(painter, QRect(8, 80, 333, 130));
    drawGroove(painter, QRect(8, 216, 334, 23));
    drawWindowBevel(painter);
    return image;
}

QImage drawTitle(const QImage &background)
{
    QImage image = background.copy(QRect(kTitleOrigin, kTitleSize));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(18);
    const QString text = QStringLiteral("velodeck lite");
    QPainterPath letters;
    letters.addText(0, 0, font, text);
    const QRectF ink = letters.boundingRect();
    letters.translate(std::round(image.width() / 2.0 - ink.center().x()),
        std::round(image.height() / 2.0 - ink.center().y()));

    painter.strokePath(
        letters, QPen(palette::kDeep, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(letters, palette::kWhite);
    return image;
}
