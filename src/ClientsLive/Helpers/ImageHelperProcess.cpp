/*
 * Runs each request against one helper child process that is kept between calls, with m_child
 * guarded by m_turn. A request passes the cancellation and size checks, waits for the lock, and
 * fixes its deadline. It then restarts the helper if it is gone or not idle, and writes the header
 * and then the image while TextRecognitionHelper::parseReply frames the output. The helper is kept
 * only if the exchange replied, took the whole request, passed the caller's acceptance and
 * reported done. replyFrom turns every other end into nothing and a warning.
 */
#include "ClientsLive/Helpers/ImageHelperProcess.h"

#include "Core/Logging.h"

#include <QDir>

#include <chrono>
#include <unistd.h>

namespace quorin {

namespace {

using namespace std::chrono_literals;
using Reply = TextRecognitionHelper::Reply;

} // namespace

ImageHelperProcess::ImageHelperProcess(QString program, QString task, std::optional<TimeLimit> timeLimit)
    : m_program(std::move(program))
    , m_task(std::move(task))
    , m_timeLimit(std::move(timeLimit))
{}

QString ImageHelperProcess::name() const
{
    return QDir::toNativeSeparators(m_program);
}

std::optional<Reply> ImageHelperProcess::request(const QByteArray &header, const ByteSource &image,
                                                 const CancellationToken &cancel, const Accepted &accepted)
{
    // Checked before the size test and the lock, so a caller that is already cancelled neither
    // logs nor waits.
    if (cancel.isCancelled())
        return std::nullopt;
    // Uses the source's declared size, so an oversized image is refused before any of its bytes
    // are read.
    if (image.size > TextRecognitionHelper::maxImageBytes) {
        qCWarning(lcImageEnrichment).noquote() << m_task << "skipped: an image of" << image.size
                                               << "bytes is larger than" << TextRecognitionHelper::maxImageBytes;
        return std::nullopt;
    }
    // One image at a time; a caller whose token is cancelled stops waiting
    // for its turn.
    std::unique_lock lock(m_turn, std::defer_lock);
    // Waiting in 50 ms slices lets a cancelled caller give up while another caller's exchange
    // holds the lock; a plain lock would wait for that whole exchange.
    while (!lock.try_lock_for(50ms)) {
        if (cancel.isCancelled())
            return std::nullopt;
    }
    // Taken before a helper is started: its start counts against the limit.
    std::optional<ChildProcess::Deadline> deadline;
    // The deadline is the current uptime plus the limit, taken after the lock: at uptime 100 s
    // with a 60 s limit, the exchange must end by 160 s, and time spent waiting for the turn does
    // not count.
    if (m_timeLimit)
        deadline = ChildProcess::Deadline{m_timeLimit->clock, m_timeLimit->clock->uptime() + m_timeLimit->limit};
    // Resetting destroys the ChildProcess, which kills and reaps it, so a helper that ended or
    // wrote out of turn is never given a new image.
    if (m_child && !m_child->idle()) {
        qCDebug(lcImageEnrichment).noquote() << m_task + QLatin1Char(':') << name() << "ended while idle";
        m_child.reset();
    }
    if (!m_child) {
        // The helper is given the parent option followed by this process's id as decimal text.
        ChildProcess::Started started = m_launcher.start(
            m_program, {QLatin1String(TextRecognitionHelper::parentOption), QString::number(::getpid())});
        if (!started.child) {
            qCWarning(lcImageEnrichment).noquote()
                << m_task << "failed:" << name() << "could not start:" << started.error;
            return std::nullopt;
        }
        m_child = std::move(started.child);
    }
    const ChildProcess::Result result = m_child->exchange(
        {ByteSource(header), image},
        [](const QByteArray &output) {
            // Called with all output so far, so the reply is parsed again from its start each
            // time; refusing makes the exchange kill the helper.
            switch (TextRecognitionHelper::parseReply(output).parse) {
            case Reply::Parse::incomplete:
                return ChildProcess::Framing::more;
            case Reply::Parse::complete:
                return ChildProcess::Framing::whole;
            case Reply::Parse::malformed:
            case Reply::Parse::tooLong:
                break;
            }
            // Reached by malformed and tooLong, and by any Parse value the switch does not list.
            return ChildProcess::Framing::refused;
        },
        cancel, deadline);
    // A helper that answered before it read the whole image is out of step
    // with its requests; any other end leaves none running.
    if (result.end != ChildProcess::Result::End::replied || !result.requestTaken)
        m_child.reset();
    // result is only read from here on, so resetting m_child above does not affect it.
    std::optional<Reply> reply = replyFrom(result);
    if (reply && !accepted(*reply))
        reply.reset();
    // This also covers an accepted reply whose status is not done, such as the unavailable reply
    // made in replyFrom.
    if (!reply || reply->status != TextRecognitionHelper::done)
        m_child.reset(); // whatever it wrote is not to be trusted with the next image
    return reply;
}

std::optional<Reply> ImageHelperProcess::replyFrom(const ChildProcess::Result &result) const
{
    using End = ChildProcess::Result::End;
    switch (result.end) {
    case End::cancelled:
        return std::nullopt;
    case End::timedOut:
        // The limit is shown in whole seconds, truncated, so 1500 ms prints as 1.
        qCWarning(lcImageEnrichment).noquote()
            << m_task << "failed:" << name() << "gave no reply within"
            << std::chrono::duration_cast<std::chrono::seconds>(m_timeLimit->limit).count() << "s";
        return std::nullopt;
    case End::failed:
        qCWarning(lcImageEnrichment).noquote() << m_task << "failed:" << name() << "-" << result.error;
        return std::nullopt;
    case End::killedBySignal:
        qCWarning(lcImageEnrichment).noquote() << m_task << "failed:" << name() << "ended by signal" << result.signal;
        return std::nullopt;
    case End::exited:
        // Turned into a complete reply with empty text, so callers can tell an engine that cannot
        // start from a failure.
        if (result.exitCode == TextRecognitionHelper::unavailable)
            return Reply{Reply::Parse::complete, TextRecognitionHelper::unavailable, {}};
        qCWarning(lcImageEnrichment).noquote()
            << m_task << "failed:" << name() << "ended with status" << result.exitCode;
        return std::nullopt;
    case End::refused:
        // The refused output is parsed again only to choose the warning.
        if (TextRecognitionHelper::parseReply(result.output).parse == Reply::Parse::tooLong)
            qCWarning(lcImageEnrichment).noquote() << m_task << "failed:" << name() << "wrote more than"
                                                   << TextRecognitionHelper::maxTextBytes << "bytes in its reply";
        else
            qCWarning(lcImageEnrichment).noquote() << m_task << "failed:" << name() << "wrote a malformed reply";
        return std::nullopt;
    case End::replied:
        break;
    }
    // The framing already called this output whole, so this parse is the one it accepted.
    return TextRecognitionHelper::parseReply(result.output);
}

} // namespace quorin
