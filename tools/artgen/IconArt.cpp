/*
 * Turns character grids into the window icon, in raster and vector form. Each character is a key
 * into one colour table, which both the palette images and the SVG look up, so a changed colour
 * reaches every output. The 32-pixel grid feeds the small image, its enlargements and the SVG; the
 * 16-pixel grid feeds only its own image.
 */
#include "IconArt.h"

#include <QColor>
#include <array>
#include <string_view>

namespace {

// The classic 16-colour set with one entry given up for transparency, so the icon sits on any
// title bar or task switcher. Each picture is drawn pixel by pixel below: at these sizes a hand-
// placed pixel beats any scaled or antialiased shape.
struct IconColour
{
    char key;
    QRgb rgba;
};

// An entry's position here becomes its palette index in the images. Transparent has to stay first,
// because index 0 is also what an unmatched key falls back to.
constexpr std::array<IconColour, 16> kIconColours {{
    {'.', 0x00000000}, // transparent
    {'k', 0xff000000}, // black
    {'d', 0xff808080}, // grey
    {'s', 0xffc0c0c0}, // silver
    {'w', 0xffffffff}, // white
    {'g', 0xff008000}, // green
    {'l', 0xff00ff00}, // lime
    {'o', 0xff808000}, // olive
    {'y', 0xffffff00}, // yellow
    {'n', 0xff000080}, // navy
    {'b', 0xff0000ff}, // blue
    {'t', 0xff008080}, // teal
    {'a', 0xff00ffff}, // aqua
    {'m', 0xff800000}, // maroon
    {'r', 0xffff0000}, // red
    {'f', 0xffff00ff}, // fuchsia
}};

// A bracket with three jacks, the board with its chips and gold edge connector, and in front of
// it a loudspeaker sending out sound.
constexpr std::array<std::string_view, 32> kIcon32 {
    "wwwwwwwwd.......................",
    "ssssssssd.......................",
    "wssdkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    "wssdklllllllllllllllllllllllllk.",
    "wssdkgggggggggggggggggggggggggk.",
    "wlldkgggkkkkkkgggkkkkkkkggyyggk.",
    "wlldkggskddddksggkdddddkggyyggk.",
    "wssdkgggkkkkkkgggkkkkkkkggggggk.",
    "wssdkggskkkkkksggkkkkkkkggyyggk.",
    "wrrdkgggkkkkkkggggggggggggyyggk.",
    "wrrdkggskkkkkksgggggggggggggggk.",
    "wssdkgggkkkkkkggooooooooooooggk.",
    "wssdkggskkkkkksgogggggggggggggk.",
    "wbbdkgggkkkkkkggogggggggggggggk.",
    "wbbdkgggggggggggogggggggggggggk.",
    "wssdkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    "wssd...yoyoyoyoyoyoyoyoyoyoyo...",
    "wssd...yoyoyoyoyoyoyoyoyoyoyo...",
    "wssd...yoyoyoyoyoyoyokkkoyobo...",
    "wssd...............kkssk....b...",
    "wssd.............kkwsssk.....b..",
    "wssd.......kkkkkkdwssssk.b...b..",
    "wssd.......knnnkkdwssssk..b..b..",
    "wssd.......knnnkkdwssssk..b..b..",
    "wssd.......knnnkkdwssssk..b..b..",
    "dddd.......knnnkkdwssssk..b..b..",
    "...........knnnkkdwssssk..b..b..",
    "...........knnnkkdwssssk..b..b..",
    "...........kkkkkkdwssssk.b...b..",
    ".................kkssssk.....b..",
    "...................kkssk....b...",
    ".....................kkk...b....",
};

constexpr std::array<std::string_view, 16> kIcon16 {
    "ssssd...........",
    "sdkkkkkkkkkkkkkk",
    "sdkllllllllllllk",
    "ldkgkkkgkkkkgygk",
    "sdkgkkkgkkkkgggk",
    "sdkgkkkgoooggygk",
    "rdkggggggggggggk",
    "sdkkkkkkkkkkkkkk",
    "sd.yoyoyo.ksk...",
    "bd.yoyoyoksskb..",
    "sd..kkkkkwssk.b.",
    "sd..knnkkwssk.b.",
    "sd..knnkkwssk.b.",
    "dd..knnkkwssk.b.",
    "....kkkkkwsskb..",
    ".........kkkk...",
};

// Side is deduced from the number of rows and used as the width too, so each row needs at least
// Side characters: indexing a string_view is not bounds-checked. Characters past Side would be
// ignored.
template<std::size_t Side>
QImage fromPixels(const std::array<std::string_view, Side> &rows)
{
    const int side = static_cast<int>(Side);
    QImage image(side, side, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (const IconColour &colour : kIconColours) {
        table.append(colour.rgba);
    }
    // The table goes in before the pixels, since setPixel rejects an index that the colour table
    // does not hold.
    image.setColorTable(table);
    for (std::size_t y = 0; y < Side; ++y) {
        for (std::size_t x = 0; x < Side; ++x) {
            // A key missing from the table leaves this at 0, a transparent pixel, with no error
            // raised.
            uint index = 0;
            for (std::size_t i = 0; i < kIconColours.size(); ++i) {
                if (kIconColours[i].key == rows[y][x]) {
                    index = uint(i);
                }
            }
            image.setPixel(int(x), int(y), index);
        }
    }
    return image;
}

} // namespace

QImage drawIcon32()
{
    return fromPixels(kIcon32);
}

QImage drawIcon16()
{
    return fromPixels(kIcon16);
}

QImage drawIconEnlarged(int side)
{
    const QImage small = drawIcon32().convertToFormat(QImage::Format_ARGB32);
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int grid = small.width();
    for (int y = 0; y < grid; ++y) {
        for (int x = 0; x < grid; ++x) {
            const QRgb pixel = small.pixel(x, y);
            // The target is already filled with transparency, so there is nothing to paint.
            if (qAlpha(pixel) == 0) {
                continue;
            }
            // Block edges fall on whole pixels, so a 48 px icon has blocks of one and two pixels.
            for (int by = y * side / grid; by < (y + 1) * side / grid; ++by) {
                // Multiplying before dividing spreads the rounding, and each block ends where the
                // next begins, leaving no gap or overlap. At side 48, column 0 covers pixel 0 (0
                // to 48 / 32 = 1), column 1 covers pixels 1 and 2 (1 to 96 / 32 = 3), and column
                // 31 ends at 48. A side below 32 would give some blocks no width and drop their
                // pixels.
                for (int bx = x * side / grid; bx < (x + 1) * side / grid; ++bx) {
                    image.setPixel(bx, by, pixel);
                }
            }
        }
    }
    return image;
}

QByteArray drawIconSvg()
{
    const int side = int(kIcon32.size());
    QByteArray svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The viewBox makes one unit equal one grid pixel, so the rectangles below use grid
    // coordinates directly whatever size the picture is shown at.
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(side)
        + "\" height=\"" + QByteArray::number(side) + "\" viewBox=\"0 0 " + QByteArray::number(side)
        + " " + QByteArray::number(side) + "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < side; ++y) {
        const std::string_view row = kIcon32[std::size_t(y)];
        int x = 0;
        // Each turn consumes one run of equal keys. The top row, for example, gives a white run
        // from 0 to 8, a grey one from 8 to 9 and a transparent one from 9 to 32, so it adds two
        // rectangles.
        while (x < side) {
            const char key = row[std::size_t(x)];
            int end = x + 1;
            while (end < side && row[std::size_t(end)] == key) {
                ++end;
            }
            // Transparent runs add no rectangle. The colour name is written as #rrggbb without
            // alpha, which loses nothing while the other table entries are fully opaque.
            for (const IconColour &colour : kIconColours) {
                if (colour.key == key && qAlpha(colour.rgba) != 0) {
                    svg += "  <rect x=\"" + QByteArray::number(x) + "\" y=\""
                        + QByteArray::number(y) + "\" width=\"" + QByteArray::number(end - x)
                        + "\" height=\"1\" fill=\"" + QColor::fromRgb(colour.rgba).name().toLatin1()
                        + "\"/>\n";
                }
            }
            x = end;
        }
    }
    svg += "</svg>\n";
    return svg;
}
