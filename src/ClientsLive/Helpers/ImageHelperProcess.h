#pragma once

#include "ClientsLive/Helpers/ChildLauncher.h"
#include "ClientsLive/Helpers/ChildProcess.h"
#include "Core/CancellationToken.h"
#include "Core/Clock.h"
#include "Imaging/TextRecognitionHelper.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorin {

// The image helper `program` (quorin-ocr, see Imaging/TextRecognitionHelper.h)
// as one task's client sees it: started with the first request and kept
// running for the next ones. Callers on several threads take turns; a caller
// whose token is cancelled stops waiting for its turn. A cancelled token kills
// the helper at once, whatever it is doing, and the next request starts a new
// one. A helper that cannot be started, crashes, fails, writes a malformed
// or over-long reply or, given a time limit, has not replied within it gives
// nothing and a warning that begins with `task` (e.g. "Text recognition"),
// and is replaced for the next request. The end of the object kills and reaps
// the helper.
class ImageHelperProcess {
public:
    // Each request, once its turn has come, ends within `timeLimit` on
    // `clock` when one is given.
    struct TimeLimit {
        std::shared_ptr<Clock> clock;
        Clock::Duration limit;
    };

    ImageHelperProcess(QString program, QString task, std::optional<TimeLimit> timeLimit = std::nullopt);

    // Whether a reply can be used; one that cannot (its warning is the
    // caller's) gives nothing, and the helper that wrote it is replaced.
    using Accepted = std::function<bool(const TextRecognitionHelper::Reply &reply)>;

    // The reply to `header` and `image` (an image over the helper's bound is
    // refused with a warning). A helper that ended with the status
    // `unavailable` before replying gives a reply with that status.
    std::optional<TextRecognitionHelper::Reply> request(const QByteArray &header, const ByteSource &image,
                                                        const CancellationToken &cancel, const Accepted &accepted);

    // The program, for messages.
    QString name() const;

private:
    std::optional<TextRecognitionHelper::Reply> replyFrom(const ChildProcess::Result &result) const;

    const QString m_program;
    const QString m_task;
    const std::optional<TimeLimit> m_timeLimit;
    std::timed_mutex m_turn;
    // The launcher outlives the helper it started.
    ChildLauncher m_launcher;
    std::unique_ptr<ChildProcess> m_child;
};

} // namespace quorin
