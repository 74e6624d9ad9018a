#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace quorin::CacheFiles {

// The disk caches of the web services: favicons and link images under the
// data folder, exchange rates under the cache folder. Nothing here throws or
// logs: a cache that cannot be read or written is a cache miss.

// `AppPaths::dataFolder()`; the private temporary base when no data folder
// can be found; empty when neither can.
QString dataFolder();
// The same for `AppPaths::cacheFolder()`.
QString cacheFolder();

// `name` inside `folder`; empty when `folder` is.
QString inside(const QString &folder, const QString &name);

// The bytes of the file at `path` when it was modified at most `ttl` before
// `now` (a date after `now` is stale) and is not empty; otherwise nothing.
std::optional<QByteArray> readFresh(const QString &path, const QDateTime &now, std::chrono::seconds ttl);

// Creates `folder` privately (0700) when needed and replaces the file `path`
// in it atomically with `bytes` (0600). Failures are ignored.
void write(const QString &folder, const QString &path, const QByteArray &bytes);

} // namespace quorin::CacheFiles
