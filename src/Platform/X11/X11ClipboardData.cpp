/*
 * Serves Quorin's formats through QMimeData without using QMimeData's own store: formats() and
 * hasFormat() report the names, and retrieveData() returns the stored bytes, or the text in the
 * requested type. The static bytes() and size() work on any ClipboardFormats and derive text/plain
 * from the text, then the list text, then the converted uri list, in that order. While the later
 * future is pending, only the two marker formats are answered, from the outline.
 */
#include "Platform/X11/X11ClipboardData.h"

#include "Domain/PasteboardTypeID.h"

namespace quorin {

namespace {

const QString textFormat = QStringLiteral("text/plain");
const QString uriListFormat = QStringLiteral("text/uri-list");

const QByteArray *bytesOf(const X11ClipboardMapping::ClipboardFormats &formats, const QString &mimeType)
{
    // A linear search in which the first format with exactly that name wins.
    for (const auto &[name, bytes] : formats.formats) {
        if (name == mimeType)
            return &bytes;
    }
    return nullptr;
}

} // namespace

X11ClipboardData::X11ClipboardData(X11ClipboardMapping::ClipboardFormats formats) : m_formats(std::move(formats))
{}

X11ClipboardData::X11ClipboardData(X11ClipboardMapping::ClipboardFormats outline, Later later,
                                   std::shared_ptr<const PasteboardFormatsInProgress> shown)
    : m_formats(std::move(outline))
    , m_later(std::move(later))
    , m_shown(std::move(shown))
{}

QStringList X11ClipboardData::formats() const
{
    QStringList names;
    // One more for text/plain, which is held apart from the named formats.
    names.reserve(m_formats.formats.size() + 1);
    if (m_formats.text)
        names.append(textFormat);
    for (const auto &format : m_formats.formats)
        names.append(format.first);
    return names;
}

bool X11ClipboardData::hasFormat(const QString &mimeType) const
{
    return (m_formats.text && mimeType == textFormat) || bytesOf(m_formats, mimeType);
}

QByteArray X11ClipboardData::bytes(const X11ClipboardMapping::ClipboardFormats &formats, const QString &mimeType)
{
    if (mimeType == textFormat) {
        if (formats.text)
            return formats.text->toUtf8();
        if (!formats.listText.isNull())
            return formats.listText;
        // Converted on every call; nothing is cached.
        if (const QByteArray *list = bytesOf(formats, uriListFormat))
            return X11ClipboardMapping::uriListText(*list);
        return {};
    }
    if (const QByteArray *bytes = bytesOf(formats, mimeType))
        return *bytes;
    return {};
}

qsizetype X11ClipboardData::size(const X11ClipboardMapping::ClipboardFormats &formats, const QString &mimeType)
{
    if (mimeType == textFormat) {
        // The QString's length in UTF-16 units, not its UTF-8 bytes; likewise the uri list's
        // length stands in for the converted text, so this is an estimate.
        if (formats.text)
            return formats.text->size();
        if (!formats.listText.isNull())
            return formats.listText.size();
        const QByteArray *list = bytesOf(formats, uriListFormat);
        return list ? list->size() : 0;
    }
    const QByteArray *bytes = bytesOf(formats, mimeType);
    return bytes ? bytes->size() : 0;
}

QVariant X11ClipboardData::retrieveData(const QString &mimeType, QMetaType type) const
{
    // The marker formats are answered from the outline even while the rest is still pending.
    if (m_later && mimeType != QLatin1StringView(PasteboardTypeID::selfWrite)
        && mimeType != QLatin1StringView(PasteboardTypeID::source)) {
        // Never waited for here: the GUI thread would stop with it.
        if (!m_later->isFinished() || m_later->isCanceled() || m_later->resultCount() == 0)
            return {};
        const std::optional<X11ClipboardMapping::ClipboardFormats> made = m_later->result();
        if (!made)
            return {};
        // A temporary object that is not pending answers from the made formats.
        return X11ClipboardData(*made).retrieveData(mimeType, type);
    }
    if (mimeType == textFormat) {
        // Text held as a QString is returned as is unless bytes are asked for.
        if (m_formats.text && type.id() != QMetaType::QByteArray)
            return *m_formats.text;
        if (!m_formats.text && !bytesOf(m_formats, uriListFormat))
            return {};
        QByteArray text = bytes(m_formats, textFormat);
        if (type.id() == QMetaType::QString)
            return QString::fromUtf8(text);
        return text;
    }
    if (const QByteArray *stored = bytesOf(m_formats, mimeType))
        return *stored;
    return {};
}

} // namespace quorin
