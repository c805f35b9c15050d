#pragma once

#include <QByteArrayView>
#include <optional>
#include <string>

// Checks the skin picture load on one input of arbitrary bytes, written to a file with a skin
// picture's name (the format is told from the content, so every image format Qt reads is in
// reach). A picture loads or not, the same way twice; one that loads is neither null nor empty,
// never wider or taller than kMaxSkinPictureSide, and loads again as the same pixels.
// Needs a QGuiApplication. Returns the first property broken, in words.
std::optional<std::string> brokenSkinPictureProperty(QByteArrayView input);
