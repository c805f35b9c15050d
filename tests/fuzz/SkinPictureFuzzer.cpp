#include "FuzzFeatures.h"
#include "FuzzScratch.h"
#include "SkinPicture.h"
#include "SkinPictureProperties.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using fuzz_features::magnitude;
using fuzz_features::mark;

// What Qt's readers make of the file: the format, the size claimed, and what decoding gave.
void markReaderOutcomes(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    mark("format", qHash(reader.format()));
    const QSize claimed = reader.size();
    mark("claimed width", magnitude(claimed.width()));
    mark("claimed height", magnitude(claimed.height()));
    mark("images", std::min(reader.imageCount(), 64));
    if (claimed.width() > kMaxSkinPictureSide || claimed.height() > kMaxSkinPictureSide) {
        return;
    }
    QImage image;
    if (reader.read(&image)) {
        mark("decoded format", image.format());
        mark("decoded width", magnitude(image.width()));
        mark("decoded height", magnitude(image.height()));
        mark("decoded as claimed", image.size() == claimed);
    } else {
        mark("read error", reader.error());
    }
}

} // namespace

// Pixmaps need a GUI application; the offscreen platform needs no display. The application gets
// no arguments of the fuzzer's: it would take out those it knows before the fuzzer reads them.
extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Broken pictures are what this feeds Qt all day long; its warnings would drown the log.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio*=false");
    static int count = 1;
    static char *arguments[] = {(*argv)[0], nullptr};
    static QGuiApplication application(count, arguments);
    return 0;
}

// libFuzzer's entry: a broken property is a crash, so the fuzzer keeps the input that shows it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto broken = brokenSkinPictureProperty(input)) {
        std::fprintf(stderr, "broken skin picture property: %s\n", broken->c_str());
        std::abort();
    }
    markReaderOutcomes(fuzz_scratch::folder() + QStringLiteral("/add_over.jpg"));
    return 0;
}
