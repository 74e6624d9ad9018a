#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace quorin {

// How long ago `lastCopiedAt` was, seen from `now` (or from `lastCopiedAt`
// itself when that lies in the future): "Just now" under 5 seconds, else the
// locale's relative phrase in the largest whole unit, from years down to
// seconds ("1 minute ago", "1 week ago"). GUI thread.
QString relativeAge(const QDateTime &lastCopiedAt, const QDateTime &now, const QLocale &locale = QLocale());

// How long ago `date` was, seen from `now`, in the locale's words: "now"
// under a second, else the largest whole unit as above, with the locale's
// named form where it has one ("yesterday", "last week", "30 seconds ago").
QString relativeDate(const QDateTime &date, const QDateTime &now, const QLocale &locale = QLocale());

} // namespace quorin
