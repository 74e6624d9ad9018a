#pragma once

#include <QImage>

namespace quorin {

// `image` laid on white paper, opaque (Format_RGB32), with its colour space:
// what JPEG and text recognition need of a translucent image, where the
// transparent areas would otherwise come out black.
QImage onWhite(const QImage &image);

} // namespace quorin
