#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

namespace quorin {

// SQL source text, taken as UTF-8 from a literal or a string view without a
// copy, or converted from a QString. Only for passing to the layer's calls:
// it may refer to the caller's buffer, so it is neither copied nor stored.
class SqlText {
public:
    SqlText(const char *sql) : m_view(sql) {}
    SqlText(std::string_view sql) : m_view(sql) {}
    SqlText(const QString &sql) : m_owned(sql.toUtf8()), m_view(m_owned.constData(), size_t(m_owned.size())) {}

    SqlText(const SqlText &) = delete;
    SqlText &operator=(const SqlText &) = delete;

    std::string_view utf8() const noexcept { return m_view; }
    QString toString() const { return QString::fromUtf8(m_view.data(), qsizetype(m_view.size())); }

private:
    QByteArray m_owned;
    std::string_view m_view;
};

} // namespace quorin
