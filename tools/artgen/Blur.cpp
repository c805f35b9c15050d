/*
 * Blurs an image by running a box average along its rows, then along the columns of that result,
 * and repeating the pair. Each pass reads one image and writes a new one, so averaged pixels never
 * feed back into the pass that made them.
 */
#include "Blur.h"

namespace {

// One box pass along rows (horizontal) or columns, over premultiplied pixels. Pixels beyond the
// edge count as transparent, so a shadow fades out towards the border instead of smearing.
QImage boxPass(const QImage &source, int radius, bool horizontal)
{
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    const int lines = horizontal ? source.height() : source.width();
    const int length = horizontal ? source.width() : source.height();
    const int window = 2 * radius + 1;
    auto at
        = [horizontal](int line, int i) { return horizontal ? QPoint(i, line) : QPoint(line, i); };
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            int a = 0, r = 0, g = 0, b = 0;
            for (int k = i - radius; k <= i + radius; ++k) {
                // Skipped pixels still count in the divisor: with radius 2 the window is 5, so the
                // first pixel of a long opaque line sums three alphas and gets 3 * 255 / 5 = 153.
                if (k < 0 || k >= length) {
                    continue;
                }
                const QPoint p = at(line, k);
                const QRgb pixel
                    = reinterpret_cast<const QRgb *>(source.constScanLine(p.y()))[p.x()];
                a += qAlpha(pixel);
                r += qRed(pixel);
                g += qGreen(pixel);
                b += qBlue(pixel);
            }
            const QPoint p = at(line, i);
            // One divisor for all four keeps each colour no larger than alpha, as premultiplied
            // pixels require.
            reinterpret_cast<QRgb *>(result.scanLine(p.y()))[p.x()]
                = qRgba(r / window, g / window, b / window, a / window);
        }
    }
    return result;
}

} // namespace

QImage blurred(const QImage &image, int radius)
{
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A radius of zero or less returns the converted image unblurred.
    for (int pass = 0; radius > 0 && pass < 3; ++pass) {
        work = boxPass(boxPass(work, radius, true), radius, false);
    }
    return work;
}
