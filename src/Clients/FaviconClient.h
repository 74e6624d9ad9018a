#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace quorin {

struct FaviconClient {
    // The icon of the web site at `host`; nothing when there is none.
    // Blocking, any thread: keep it off the GUI thread.
    std::function<std::optional<QByteArray>(const QString &host)> favicon;
};

struct FaviconClientKey {
    using Value = FaviconClient;
    static constexpr const char *name = "faviconClient";
    static FaviconClient testValue();
};

} // namespace quorin
