#pragma once

#include <QString>
#include <QStringView>

class QUrl;

namespace quorin {

// The first filter for every web address Quorin fetches on behalf of copied
// text (pages, preview images, favicons, each redirect). Judged on the scheme
// and host exactly as written, without normalising them:
// - the scheme is http or https (any case);
// - the host is not empty, not "localhost", does not end in ".localhost" or
//   ".local", and holds no ":" (no IPv6 literal);
// - when exactly four of the host's dot-separated labels read as decimal
//   integers (an optional sign, then digits), those four, as an IPv4 address,
//   are within 0-255 and outside 0/8, 10/8, 127/8, 169.254/16, 172.16/12 and
//   192.168/16. With any other count of numeric labels the host passes.
//
// It judges only the text: a name may still resolve to a local address, and
// "127.1" passes. The HTTP layer's peer check at connect time covers those.
bool isPublicWebURL(QStringView text);
inline bool isPublicWebURL(const QString &text)
{
    return isPublicWebURL(QStringView(text));
}

// The rule over the address's text (QUrl::toString()), which is the address
// that is fetched.
bool isPublicWebURL(const QUrl &url);

} // namespace quorin
