#pragma once

#include "Platform/X11/X11Connection.h"

#include <QByteArray>

#include <memory>
#include <mutex>

namespace quorin {

// A connection of Quorin's own that is opened when it is first asked for,
// not before: start-up opens only the connections it needs. Any thread may
// ask; the connection is then used as X11Connection says, by one thread at a
// time.
class X11ConnectionOnDemand {
public:
    // To `displayName`, or to $DISPLAY when it is empty.
    explicit X11ConnectionOnDemand(QByteArray displayName = {});
    X11ConnectionOnDemand(const X11ConnectionOnDemand &) = delete;
    X11ConnectionOnDemand &operator=(const X11ConnectionOnDemand &) = delete;

    // The connection, opened by the first call; nothing while the server
    // cannot be reached (a later call tries again).
    std::shared_ptr<X11Connection> get();
    // Whether the connection has been opened.
    bool isOpen() const;

private:
    const QByteArray m_displayName;
    mutable std::mutex m_mutex;
    std::shared_ptr<X11Connection> m_connection;
};

} // namespace quorin
