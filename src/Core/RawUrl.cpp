/*
 * Splits an address into components in one left-to-right scan that follows the appendix B pattern,
 * each step starting where the previous one stopped. Every part is kept verbatim, so toString
 * rebuilds the input. The authority accessors split the stored authority text on demand: user
 * information ends at the last "@", and the port starts at a colon after that "@", with bracketed
 * IP literals handled separately.
 */
#include "Core/RawUrl.h"

namespace quorin {

namespace {

// The authority without its user information.
QStringView hostAndPort(QStringView authority)
{
    // The last "@" is used, so in "a@b@host" the user information is "a@b" and the host is "host".
    const qsizetype at = authority.lastIndexOf(u'@');
    return at < 0 ? authority : authority.mid(at + 1);
}

// Index of the ":" that starts the port within host-and-port, or -1.
qsizetype portColon(QStringView hostPort)
{
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return -1;
        // For a bracketed literal, only a colon right after "]" starts a port; colons inside
        // belong to the address. For "[::1]:80" the "]" is at 4, so the port colon is at 5.
        return (close + 1 < hostPort.size() && hostPort[close + 1] == u':') ? close + 1 : -1;
    }
    // Otherwise the last colon is taken; "host:" gives a present but empty port rather than none.
    return hostPort.lastIndexOf(u':');
}

} // namespace

RawUrl RawUrl::split(QStringView text)
{
    RawUrl url;
    qsizetype i = 0;

    // scheme: ^([^:/?#]+):
    for (qsizetype j = 0; j < text.size(); ++j) {
        const QChar c = text[j];
        if (c == u':') {
            // A colon at index 0 gives no scheme, and the whole text is then read from the start
            // as a path.
            if (j > 0) {
                url.scheme = text.first(j).toString();
                i = j + 1;
            }
            break;
        }
        // A "/", "?" or "#" before any colon means there is no scheme, as in "a/b:c".
        if (c == u'/' || c == u'?' || c == u'#')
            break;
    }

    // authority: //([^/?#]*)
    if (text.mid(i).startsWith(u"//")) {
        qsizetype end = i + 2;
        while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
            ++end;
        url.authority = text.mid(i + 2, end - i - 2).toString();
        i = end;
    }

    // path: [^?#]*
    qsizetype end = i;
    while (end < text.size() && text[end] != u'?' && text[end] != u'#')
        ++end;
    url.path = text.mid(i, end - i).toString();
    i = end;

    // query: (\?([^#]*))?
    if (i < text.size() && text[i] == u'?') {
        end = i + 1;
        while (end < text.size() && text[end] != u'#')
            ++end;
        url.query = text.mid(i + 1, end - i - 1).toString();
        i = end;
    }

    // fragment: (#(.*))?
    if (i < text.size() && text[i] == u'#')
        url.fragment = text.mid(i + 1).toString();
    return url;
}

std::optional<QString> RawUrl::userInfo() const
{
    if (!authority)
        return std::nullopt;
    const qsizetype at = authority->lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    return authority->first(at);
}

QString RawUrl::host() const
{
    if (!authority)
        return QString();
    const QStringView hostPort = hostAndPort(*authority);
    const qsizetype colon = portColon(hostPort);
    return (colon < 0 ? hostPort : hostPort.first(colon)).toString();
}

std::optional<QString> RawUrl::port() const
{
    if (!authority)
        return std::nullopt;
    const QStringView hostPort = hostAndPort(*authority);
    const qsizetype colon = portColon(hostPort);
    if (colon < 0)
        return std::nullopt;
    return hostPort.mid(colon + 1).toString();
}

QString RawUrl::toString() const
{
    QString text;
    if (scheme)
        text += *scheme + u':';
    if (authority)
        text += QStringLiteral("//") + *authority;
    text += path;
    if (query)
        text += u'?' + *query;
    if (fragment)
        text += u'#' + *fragment;
    return text;
}

} // namespace quorin
