#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

namespace quorin {

// Text recognition with Tesseract and its English model.
//
// One recognizer is one engine: it is not safe to use from two threads at
// once, so give each worker its own or guard a shared one with a mutex. The
// model is loaded on the first recognition (about 150 ms) and kept. Nothing
// is printed: Tesseract's and Leptonica's messages are switched off, and the
// engine runs on the calling thread only (Tesseract's OpenMP teams are
// limited to one thread for each recognition).
class TextRecognizer {
public:
    TextRecognizer();
    ~TextRecognizer();

    TextRecognizer(const TextRecognizer &) = delete;
    TextRecognizer &operator=(const TextRecognizer &) = delete;

    // Asked, from the recognising thread, between words: true ends the
    // recognition, which then gives nothing. Tesseract asks only once the page
    // layout is analysed, so an image whose layout takes long (large and
    // noisy) ends only after that.
    using Cancelled = std::function<bool()>;

    // The text lines of the image in reading order, each without surrounding
    // white space, joined with single line feeds; blank lines are dropped and
    // there is no line feed at the end. Nothing for an image without text, an
    // empty image, when the engine cannot start, or once `cancelled` says so.
    std::optional<QString> recognize(const QImage &image, const Cancelled &cancelled = {});

    // Decodes the bytes (ImageDecoder, first frame only) and recognises them.
    // Nothing for bytes that are not a decodable image.
    std::optional<QString> recognize(const QByteArray &encodedImage, const Cancelled &cancelled = {});

    // Whether the engine started (the language data was found). Starts it.
    bool isAvailable();

private:
    bool start();

    std::unique_ptr<tesseract::TessBaseAPI> engine_;
    bool startFailed_ = false;
};

} // namespace quorin
