#pragma once

#include <QtGlobal>

// The libraries the fuzz targets reach (libsndfile, libmpg123, Qt's image readers) are not
// built with coverage, so libFuzzer cannot see how far an input got inside them. A target marks
// what a library made of an input (its error, the format and size it found) as a feature of its
// own, which libFuzzer treats like new code reached: inputs that reach a new outcome are kept.
namespace fuzz_features {

void mark(const char *kind, qint64 value);

// The power of two at or below a count, so that sizes and lengths fall into few features.
int magnitude(qint64 count);

} // namespace fuzz_features
