#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <chrono>
#include <optional>

// How long a response may be reused without asking the server again, from
// its Cache-Control and Expires headers (as a private cache reads them).
namespace quorin::HttpFreshness {

// When a response received at `now` stops being fresh: `now` plus its
// Cache-Control max-age, else its Expires date, else `now` plus `fallback`.
// "no-cache", a malformed max-age and an Expires that is no date (such as
// "0") give `now`. Nothing for "no-store": the response is not to be kept.
std::optional<QDateTime> expiry(const std::optional<QByteArray> &cacheControl, const std::optional<QByteArray> &expires,
                                const QDateTime &now, std::chrono::seconds fallback);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") in UTC; invalid when the
// text is none.
QDateTime parseDate(QByteArrayView text);

} // namespace quorin::HttpFreshness
