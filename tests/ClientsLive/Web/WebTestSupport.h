#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace quorin::testing {

// Writes `bytes` to `path` and dates its modification at `modified`.
inline void writeFileAt(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    QFile file(path);
    // Written out before it is dated: a later flush would date it again.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()
        || !file.setFileTime(modified, QFileDevice::FileModificationTime))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A stand-in for a fetch: records the addresses asked, answers from
// `answer`, and can hold every call until release().
template<typename Result>
class FakeFetch {
public:
    std::function<std::optional<Result>(const QUrl &)> answer = [](const QUrl &) { return std::nullopt; };

    std::function<std::optional<Result>(const QUrl &)> function()
    {
        return [this](const QUrl &url) {
            std::unique_lock lock(m_mutex);
            m_asked.push_back(url);
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_held; });
            const auto respond = answer;
            lock.unlock();
            return respond(url);
        };
    }

    QList<QUrl> asked() const
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }
    qsizetype count() const { return asked().size(); }

    void hold()
    {
        const std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    void waitForCalls(qsizetype count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_asked.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<QUrl> m_asked;
    bool m_held = false;
};

} // namespace quorin::testing
