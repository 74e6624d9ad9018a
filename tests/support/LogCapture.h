/*
 * Replaces Qt's message handler with a static one while a LogCapture lives: messages whose
 * category name matches are stored under a mutex, and everything else goes on to the handler
 * installed before. The static instance pointer is how the free handler finds the live capture, so
 * only one capture can be alive at a time.
 */
#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace quorin::testing {

// While alive, records the messages logged to one category (at any level
// that category lets through) instead of printing them. One at a time.
class LogCapture {
public:
    explicit LogCapture(const QLoggingCategory &category) : m_category(category.categoryName())
    {
        instance() = this;
        // The instance is set before the handler is installed, so the handler never runs without
        // its capture; the previous handler is kept both for forwarding and for restoring.
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

private:
    static LogCapture *&instance()
    {
        static LogCapture *current = nullptr;
        return current;
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *capture = instance();
        // Categories are matched by name with qstrcmp, and m_category points into the category's
        // own name, so that category must outlive the capture.
        if (capture && context.category && qstrcmp(context.category, capture->m_category) == 0) {
            QMutexLocker lock(&capture->m_mutex);
            capture->m_messages.append(message);
            return;
        }
        if (capture && capture->m_previous)
            capture->m_previous(type, context, message);
    }

    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
};

} // namespace quorin::testing
