#include "Platform/X11/X11ClipboardData.h"

namespace quorin {

namespace {

const QString textFormat = QStringLiteral("text/plain");
const QString uriListFormat = QStringLiteral("text/uri-list");

} // namespace

X11ClipboardData::X11ClipboardData(X11ClipboardMapping::ClipboardFormats formats) : m_formats(std::move(formats))
{}

QStringList X11ClipboardData::formats() const
{
    QStringList names;
    names.reserve(m_formats.formats.size() + 1);
    if (m_formats.text)
        names.append(textFormat);
    for (const auto &format : m_formats.formats)
        names.append(format.first);
    return names;
}

bool X11ClipboardData::hasFormat(const QString &mimeType) const
{
    return (m_formats.text && mimeType == textFormat) || bytesOf(mimeType);
}

const QByteArray *X11ClipboardData::bytesOf(const QString &mimeType) const
{
    for (const auto &[name, bytes] : m_formats.formats) {
        if (name == mimeType)
            return &bytes;
    }
    return nullptr;
}

QVariant X11ClipboardData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == textFormat) {
        if (m_formats.text) {
            if (type.id() == QMetaType::QByteArray)
                return m_formats.text->toUtf8();
            return *m_formats.text;
        }
        if (const QByteArray *list = bytesOf(uriListFormat)) {
            QByteArray text = X11ClipboardMapping::uriListText(*list);
            if (type.id() == QMetaType::QString)
                return QString::fromUtf8(text);
            return text;
        }
        return {};
    }
    if (const QByteArray *bytes = bytesOf(mimeType))
        return *bytes;
    return {};
}

} // namespace quorin
