#pragma once

#include "ClientsLive/QuickLook/RtfText.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace quorin {

// What the preview window shows for a file, read and decoded off the GUI
// thread by load().
struct QuickLookContent {
    enum class Kind {
        image,
        text,
        html,
        rtf,
        // Any other file, a folder, or a file that is not there: its icon,
        // name and size.
        file,
    };

    // The most read of a text, HTML or RTF file; the rest is not shown.
    static constexpr qint64 maxDocumentBytes = qint64(4) << 20;
    // Larger image files show as files.
    static constexpr qint64 maxImageFileBytes = qint64(256) << 20;
    // The longest paragraph an HTML or RTF document shows formatted, in
    // UTF-16 units: a view lays a formatted paragraph out whole at once. A
    // document with a longer one, or with a run of characters too long to
    // break at word boundaries, shows as text, whose page lays out only what
    // shows.
    static constexpr qsizetype maxFormattedParagraph = 20'000;

    Kind kind = Kind::file;
    // The file's name (its last path component).
    QString name;
    // image: the picture, brought down to fit the box given to load().
    QImage image;
    // text: the decoded text (of an HTML or RTF document shown as text, its
    // paragraphs' text); html: the decoded page.
    QString text;
    // text: it holds a run of characters without white space too long to
    // break at word boundaries.
    bool longWord = false;
    // html: the page's "data:" images, decoded, by the name the page uses.
    QHash<QString, QImage> images;
    // rtf: the formatted text.
    RtfText rtf;
    // file: theme icon names for its type, specific and generic, and the
    // size of a regular file.
    QString iconName;
    QString genericIconName;
    std::optional<qint64> size;

    // Reads the file at `path` for showing. The type comes from the name and
    // the first bytes. Only regular files are opened (a FIFO, device or
    // socket never is, so nothing here blocks on one), and only as far as
    // the limits above. An image the decoder refuses, or a document that
    // cannot be read, shows as a file. Blocking; any thread.
    static QuickLookContent load(const QString &path, QSize imageBox);
};

} // namespace quorin
