#pragma once

#include <optional>
#include <string>
#include <string_view>

// Checks the number rules of the length box on one input of arbitrary bytes. The text the bytes
// spell, read as UTF-8 and as Latin-1, is parsed and held against a reading of the rule written
// out again here; blanks put in front of it or between its characters must not change what it
// reads; its arrow steps must give whole numbers within 0..999; and the number it reads, and the
// double its first eight bytes make, are written in a few locales and read back. Returns the
// first property broken, said in words, or nothing.
std::optional<std::string> brokenNumberProperty(std::string_view input);
