#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

namespace quorin {

// The formats of a paste while they are still being made, readable as far as
// they are made: a reader of a list of a million files takes its first bytes
// at once and the rest as the list's rows are read and joined, rather than
// all of it once the whole read has ended, which a busy machine stretches
// past the few seconds an application waits for the clipboard.
//
// The maker shows each format it makes where its bytes are, as far as they
// are made; shown bytes never change, though they may move (move()). Once
// the formats are whole, the maker takes them away (taken()): readers then
// read the whole formats, whose bytes begin with those shown here. When the
// making fails, fail() says so. Readers copy what is made and hear from the
// call-back when more is. Any thread.
class PasteboardFormatsInProgress {
public:
    enum class State {
        // More may come.
        making,
        // The maker has taken the formats away, whole.
        taken,
        failed,
    };

    PasteboardFormatsInProgress() = default;
    PasteboardFormatsInProgress(const PasteboardFormatsInProgress &) = delete;
    PasteboardFormatsInProgress &operator=(const PasteboardFormatsInProgress &) = delete;

    // --- The maker's side.

    // The first `made` bytes of `format` are at `bytes`, and stay as they
    // are. Tells the readers when more is shown than before.
    void show(const QString &format, const char *bytes, qsizetype made);
    // Runs `move`, which moves `format`'s shown bytes and returns where they
    // are now, while no reader copies them.
    void move(const QString &format, const std::function<const char *()> &move);
    // Runs `take`, which takes the formats away whole, while no reader copies
    // them; every read from then on finds nothing here.
    void taken(const std::function<void()> &take);
    void fail();

    // --- The readers' side.

    struct Read {
        // Bytes copied.
        qsizetype count = 0;
        State state = State::making;
    };
    // Copies at most `count` of the bytes of `format` made so far, from
    // `offset` on, to `into`.
    Read read(const QString &format, qsizetype offset, qsizetype count, char *into) const;
    State state() const;
    // Called on the maker's thread after each show() that shows more, and
    // after taken() and fail(); it must not block. One call-back at a time:
    // a later one replaces it.
    void setOnProgress(std::function<void()> onProgress) const;

private:
    struct Shown {
        const char *bytes = nullptr;
        qsizetype made = 0;
    };
    void tell();

    mutable std::mutex m_mutex;
    QHash<QString, Shown> m_shown;
    State m_state = State::making;
    mutable std::function<void()> m_onProgress;
};

} // namespace quorin
