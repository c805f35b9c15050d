// Redraws every picture the program ships: the built-in art in app/art and the skin in btns.
// Usage: artgen <source tree root>
#include "ArtFiles.h"
#include "ButtonArt.h"
#include "IconArt.h"
#include "PanelArt.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

namespace {

class ArtWriter
{
public:
    explicit ArtWriter(const QString &root)
        : m_art(QDir(root).filePath(QStringLiteral("app/art")))
        , m_skin(QDir(root).filePath(QStringLiteral("btns")))
        , m_icons(QDir(root).filePath(QStringLiteral("app/desktop/icons")))
    { }

    bool run()
    {
        if (!QDir().mkpath(m_art) || !QDir().mkpath(m_skin) || !QDir().mkpath(m_icons)) {
            std::fprintf(
                stderr, "artgen: cannot create %s or %s\n", qPrintable(m_art), qPrintable(m_skin));
            return false;
        }
        const QImage background = drawBackground();
        artJpeg(QStringLiteral("background.jpg"), background, JpegScan::Progressive);
        artJpeg(QStringLiteral("title.jpg"), drawTitle(background), JpegScan::Baseline);
        for (const ButtonDrawing &button : buttonDrawings()) {
            const QString stem = QString::fromLatin1(button.stem);
            artJpeg(stem + ".jpg", drawButton(button, ButtonLook::BuiltIn), JpegScan::Baseline);
            skinJpeg(stem + "_over.jpg", drawButton(button, ButtonLook::Pressed));
            skinJpeg(stem + "_out.jpg", drawButton(button, ButtonLook::Released));
        }
        artPng(QStringLiteral("icon32.png"), drawIcon32());
        artPng(QStringLiteral("icon16.png"), drawIcon16());
        // The desktop's icon theme, installed under hicolor; not built into the program.
        for (const int side : {48, 64, 128}) {
            m_ok = writePng(drawIconEnlarged(side),
                       QDir(m_icons).filePath(QStringLiteral("velodeck-%1.png").arg(side)))
                && m_ok;
        }
        m_ok = writeText(drawIconSvg(), QDir(m_icons).filePath(QStringLiteral("velodeck.svg")))
            && m_ok;
        m_ok = writeResourceList(QDir(m_art).filePath(QStringLiteral("art.qrc")), m_resources)
            && m_ok;
        return m_ok;
    }

private:
    // Built-in pictures are also listed in the resource file, under their own names.
    void artJpeg(const QString &name, const QImage &image, JpegScan scan)
    {
        m_resources.append(name);
        m_ok = writeJpeg(image, QDir(m_art).filePath(name), scan) && m_ok;
    }
    void artPng(const QString &name, const QImage &image)
    {
        m_resources.append(name);
        m_ok = writePng(image, QDir(m_art).filePath(name)) && m_ok;
    }
    void skinJpeg(const QString &name, const QImage &image)
    {
        m_ok = writeJpeg(image, QDir(m_skin).filePath(name), JpegScan::Baseline) && m_ok;
    }

    QString m_art;
    QString m_skin;
    QString m_icons;
    QStringList m_resources;
    bool m_ok = true;
};

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a GUI application, but no display: the offscreen platform renders the same
    // pixels.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: artgen <source tree root>\n");
        return 2;
    }
    return ArtWriter(arguments.at(1)).run() ? 0 : 1;
}
