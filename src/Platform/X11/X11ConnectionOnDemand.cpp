/*
 * Opens its connection lazily on the first get() under a mutex and hands out shared ownership. A
 * failed open leaves it empty, so a later get() retries.
 */
#include "Platform/X11/X11ConnectionOnDemand.h"

namespace quorin {

X11ConnectionOnDemand::X11ConnectionOnDemand(QByteArray displayName) : m_displayName(std::move(displayName))
{}

std::shared_ptr<X11Connection> X11ConnectionOnDemand::get()
{
    const std::lock_guard lock(m_mutex);
    if (!m_connection)
        m_connection = X11Connection::open(m_displayName);
    return m_connection;
}

bool X11ConnectionOnDemand::isOpen() const
{
    const std::lock_guard lock(m_mutex);
    return m_connection != nullptr;
}

} // namespace quorin
