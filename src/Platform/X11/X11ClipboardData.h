#pragma once

#include "Platform/X11/X11ClipboardMapping.h"

#include <QFuture>
#include <QMimeData>

#include <memory>
#include <optional>

namespace quorin {

// What Quorin puts on the clipboard, as QClipboard serves it to other
// applications: the formats' bytes as they were made, handed out without a
// copy. QMimeData's own store turns a text/uri-list into one QUrl per entry
// when it is set and back into bytes at every read; for a list of a million
// files that is seconds of the GUI thread and a gigabyte.
//
// Its text targets serve the text; without a text, a file list's entries, as
// QMimeData would (one a line, as they read): the text made with the list,
// or else converted from the list on each such request.
//
// Formats still being made are offered by their outline (their names, and
// the markers' bytes) until they are: the selection server answers for
// them (see X11SelectionServer), and what is read here meanwhile is empty.
class X11ClipboardData : public QMimeData {
    Q_OBJECT

public:
    using Later = QFuture<std::optional<X11ClipboardMapping::ClipboardFormats>>;

    explicit X11ClipboardData(X11ClipboardMapping::ClipboardFormats formats);
    // `shown`, when given, shows their bytes as they are made.
    X11ClipboardData(X11ClipboardMapping::ClipboardFormats outline, Later later,
                     std::shared_ptr<const PasteboardFormatsInProgress> shown);

    // The formats, or the outline of those still being made.
    const X11ClipboardMapping::ClipboardFormats &clipboardFormats() const { return m_formats; }
    // The formats still being made, when they are; nothing when made
    // already, as they were given.
    const std::optional<Later> &later() const { return m_later; }
    // Where those still being made show what is made of them; null when
    // nothing does.
    const std::shared_ptr<const PasteboardFormatsInProgress> &shown() const { return m_shown; }

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    // The bytes served for `mimeType` (text/plain in UTF-8); empty when the
    // formats have none. Any thread: the text of a long file list takes a
    // while to make.
    static QByteArray bytes(const X11ClipboardMapping::ClipboardFormats &formats, const QString &mimeType);
    // About how many bytes bytes() makes for `mimeType`, without making them.
    static qsizetype size(const X11ClipboardMapping::ClipboardFormats &formats, const QString &mimeType);

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    const X11ClipboardMapping::ClipboardFormats m_formats;
    const std::optional<Later> m_later;
    const std::shared_ptr<const PasteboardFormatsInProgress> m_shown;
};

} // namespace quorin
