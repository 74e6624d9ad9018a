#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorin::testing {

// Sets (or removes) an environment variable for as long as it lives, then puts back what
// was there (or removes it).
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QString &value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        qputenv(name, value.toLocal8Bit());
    }
    // Removes the variable for as long as it lives.
    ScopedEnvironment(const char *name, std::nullopt_t) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_previous)
            qputenv(m_name, *m_previous);
        else
            qunsetenv(m_name);
    }

    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_previous;
};

} // namespace quorin::testing
