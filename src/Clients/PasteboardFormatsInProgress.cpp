#include "Clients/PasteboardFormatsInProgress.h"

#include <algorithm>
#include <cstring>

namespace quorin {

void PasteboardFormatsInProgress::show(const QString &format, const char *bytes, qsizetype made)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_state != State::making)
            return;
        Shown &shown = m_shown[format];
        if (shown.bytes == bytes && shown.made >= made)
            return;
        shown = {bytes, made};
    }
    tell();
}

void PasteboardFormatsInProgress::move(const QString &format, const std::function<const char *()> &move)
{
    const std::lock_guard lock(m_mutex);
    const char *const bytes = move();
    if (m_state == State::making)
        m_shown[format].bytes = bytes;
}

void PasteboardFormatsInProgress::taken(const std::function<void()> &take)
{
    {
        const std::lock_guard lock(m_mutex);
        take();
        if (m_state == State::making)
            m_state = State::taken;
        m_shown.clear();
    }
    tell();
}

void PasteboardFormatsInProgress::fail()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_state != State::making)
            return;
        m_state = State::failed;
        m_shown.clear();
    }
    tell();
}

PasteboardFormatsInProgress::Read PasteboardFormatsInProgress::read(const QString &format, qsizetype offset,
                                                                    qsizetype count, char *into) const
{
    const std::lock_guard lock(m_mutex);
    Read read{0, m_state};
    const auto shown = m_shown.constFind(format);
    if (shown == m_shown.constEnd() || offset >= shown->made || count <= 0)
        return read;
    read.count = std::min(count, shown->made - offset);
    std::memcpy(into, shown->bytes + offset, size_t(read.count));
    return read;
}

PasteboardFormatsInProgress::State PasteboardFormatsInProgress::state() const
{
    const std::lock_guard lock(m_mutex);
    return m_state;
}

void PasteboardFormatsInProgress::setOnProgress(std::function<void()> onProgress) const
{
    const std::lock_guard lock(m_mutex);
    m_onProgress = std::move(onProgress);
}

void PasteboardFormatsInProgress::tell()
{
    std::function<void()> onProgress;
    {
        const std::lock_guard lock(m_mutex);
        onProgress = m_onProgress;
    }
    if (onProgress)
        onProgress();
}

} // namespace quorin
