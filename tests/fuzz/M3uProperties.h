#pragma once

#include <QByteArrayView>
#include <optional>
#include <string>

// Checks the M3U reader and the playlist media on one input of arbitrary bytes. The first byte
// names the playlist (odd: .m3u8, read as UTF-8; even: .m3u, UTF-8 when valid, else Latin-1), the
// rest is its text. It sits in a scratch folder beside a folder of three tiny WAVs at two rates,
// each its own constant level, and a few playlists that name them, each other and the fuzzed one,
// nested deeper than a deck follows, longer than it plays and larger than a quarter of the bytes
// it reads.
//
// The parser gives at most one entry a line, each a clean absolute path, and with a limit the
// first entries of the whole list; a .m3u that is valid UTF-8 reads as a .m3u8 does. The deck's
// media holds exactly the entries the playlist rules name (local files that play, nested
// playlists a few levels deep and never in a loop, bounded entry and byte counts), at the one rate
// they share or the deck's rate, with a length that is the sum of theirs, the same on a second
// open. Read whole in chunks of changing size, it gives exactly its length in frames and then
// nothing, each entry's frames in its place at its level; and so it reads on from a seek to its
// start, to anywhere in it and to its end. Returns the first property broken, in words.
std::optional<std::string> brokenM3uProperty(QByteArrayView input);
