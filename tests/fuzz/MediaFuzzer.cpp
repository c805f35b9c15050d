/*
 * Runs each fuzz input through the media property check, then opens the file that check wrote with
 * libsndfile and libmpg123 directly and marks what each makes of it: format, rate, length or
 * error. The marks come last because they read the input.wav the check has just written, and a
 * broken property aborts before they are reached.
 */
#include "FuzzFeatures.h"
#include "FuzzScratch.h"
#include "MediaProperties.h"

#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mpg123.h>
#include <sndfile.h>

namespace {

using fuzz_features::magnitude;
using fuzz_features::mark;

// What each library makes of the file, whether or not the program hands it the file.
void markLibraryOutcomes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    SF_INFO info {};
    if (SNDFILE *file = sf_open(name.constData(), SFM_READ, &info)) {
        mark("sndfile format", info.format);
        mark("sndfile channels", std::min(info.channels, 300));
        mark("sndfile rate", magnitude(info.samplerate));
        mark("sndfile frames", magnitude(info.frames));
        sf_close(file);
    } else {
        // No handle exists after a failed open, so the null argument asks for the error that open
        // left behind.
        mark("sndfile error", sf_error(nullptr));
    }

    mpg123_handle *handle = mpg123_new(nullptr, nullptr);
    if (!handle) {
        return;
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    const int opened = mpg123_open(handle, name.constData());
    const int format
        = opened == MPG123_OK ? mpg123_getformat(handle, &rate, &channels, &encoding) : MPG123_ERR;
    // Channels are 1 or 2, so four times the rate leaves room for them: 44100 Hz in stereo marks
    // 176402.
    mark("mpg123 format", format == MPG123_OK ? rate * 4 + channels : mpg123_errcode(handle));
    mpg123_frameinfo frame {};
    if (format == MPG123_OK && mpg123_info(handle, &frame) == MPG123_OK) {
        // Packs the fields into one number: version 0, layer 3, mode 1, vbr 0 marks 52.
        mark("mpg123 stream", frame.version * 64 + frame.layer * 16 + frame.mode * 4 + frame.vbr);
        mark("mpg123 length", magnitude(mpg123_length(handle)));
    }
    mpg123_delete(handle);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    mpg123_init();
    return 0;
}

// libFuzzer's entry: a broken property is a crash, so the fuzzer keeps the input that shows it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto broken = brokenMediaProperty(input)) {
        std::fprintf(stderr, "broken media property: %s\n", broken->c_str());
        std::abort();
    }
    markLibraryOutcomes(fuzz_scratch::folder() + QStringLiteral("/input.wav"));
    return 0;
}
