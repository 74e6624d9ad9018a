#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace quorin {

// Base of the typed failures of service operations. Each error type derives
// from it with itself as the parameter, so that a failure keeps its type when
// it crosses a QFuture (QtConcurrent::run, QFuture::then): catch it as the
// error type, never as QUnhandledException.
template<typename Derived>
class ServiceError : public QException {
public:
    const char *what() const noexcept override { return m_message.constData(); }
    QString message() const { return QString::fromUtf8(m_message); }

    void raise() const override { throw static_cast<const Derived &>(*this); }
    QException *clone() const override { return new Derived(static_cast<const Derived &>(*this)); }

protected:
    explicit ServiceError(const QString &message) : m_message(message.toUtf8()) {}

private:
    QByteArray m_message;
};

} // namespace quorin
