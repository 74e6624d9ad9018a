#include "ClientsLive/Images/OCRClientLive.h"

#include "ClientsLive/Helpers/ChildLauncher.h"
#include "ClientsLive/Helpers/ChildProcess.h"
#include "Core/Logging.h"
#include "Imaging/TextRecognitionHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringDecoder>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace quorin {

namespace {

using namespace std::chrono_literals;
using Reply = TextRecognitionHelper::Reply;

// The helper and what is known of it; shared by a client's copies.
class Helper {
public:
    explicit Helper(QString program) : m_program(std::move(program)) {}

    std::optional<QString> recognize(const QByteArray &image, const CancellationToken &cancel)
    {
        if (m_unavailable.load() || cancel.isCancelled())
            return std::nullopt;
        if (image.size() > TextRecognitionHelper::maxImageBytes) {
            qCWarning(lcImageEnrichment).noquote() << "Text recognition skipped: an image of" << image.size()
                                                   << "bytes is larger than" << TextRecognitionHelper::maxImageBytes;
            return std::nullopt;
        }
        // One image at a time; a caller whose token is cancelled stops
        // waiting for its turn.
        std::unique_lock lock(m_turn, std::defer_lock);
        while (!lock.try_lock_for(50ms)) {
            if (cancel.isCancelled())
                return std::nullopt;
        }
        if (m_unavailable.load())
            return std::nullopt;
        if (m_child && !m_child->idle()) {
            qCDebug(lcImageEnrichment).noquote() << "Text recognition:" << name() << "ended while idle";
            m_child.reset();
        }
        if (!m_child) {
            ChildProcess::Started started = m_launcher.start(
                m_program, {QLatin1String(TextRecognitionHelper::parentOption), QString::number(::getpid())});
            if (!started.child) {
                qCWarning(lcImageEnrichment).noquote()
                    << "Text recognition failed:" << name() << "could not start:" << started.error;
                return std::nullopt;
            }
            m_child = std::move(started.child);
        }
        const ChildProcess::Result result = m_child->exchange(
            {TextRecognitionHelper::requestHeader(image.size()), image},
            [](const QByteArray &output) {
                switch (TextRecognitionHelper::parseReply(output).parse) {
                case Reply::Parse::incomplete:
                    return ChildProcess::Framing::more;
                case Reply::Parse::complete:
                    return ChildProcess::Framing::whole;
                case Reply::Parse::malformed:
                case Reply::Parse::tooLong:
                    break;
                }
                return ChildProcess::Framing::refused;
            },
            cancel);
        // A helper that answered before it read the whole image is out of
        // step with its requests; any other end leaves none running.
        if (result.end != ChildProcess::Result::End::replied || !result.requestTaken)
            m_child.reset();
        const std::optional<QString> text = textFrom(result);
        if (!text)
            m_child.reset(); // whatever it wrote is not to be trusted with the next image
        return text && !text->isEmpty() ? text : std::nullopt;
    }

private:
    QString name() const { return QDir::toNativeSeparators(m_program); }

    // The text of a reply (empty: none); nothing when there is no reply to
    // use, said in a warning where it is a fault.
    std::optional<QString> textFrom(const ChildProcess::Result &result)
    {
        using End = ChildProcess::Result::End;
        switch (result.end) {
        case End::cancelled:
            return std::nullopt;
        case End::failed:
            qCWarning(lcImageEnrichment).noquote() << "Text recognition failed:" << name() << "-" << result.error;
            return std::nullopt;
        case End::killedBySignal:
            qCWarning(lcImageEnrichment).noquote()
                << "Text recognition failed:" << name() << "ended by signal" << result.signal;
            return std::nullopt;
        case End::exited:
            if (result.exitCode == TextRecognitionHelper::unavailable)
                return noEngine();
            qCWarning(lcImageEnrichment).noquote()
                << "Text recognition failed:" << name() << "ended with status" << result.exitCode;
            return std::nullopt;
        case End::refused:
            if (TextRecognitionHelper::parseReply(result.output).parse == Reply::Parse::tooLong)
                qCWarning(lcImageEnrichment).noquote() << "Text recognition failed:" << name() << "wrote more than"
                                                       << TextRecognitionHelper::maxTextBytes << "bytes of text";
            else
                qCWarning(lcImageEnrichment).noquote()
                    << "Text recognition failed:" << name() << "wrote a malformed reply";
            return std::nullopt;
        case End::replied:
            break;
        }
        const Reply reply = TextRecognitionHelper::parseReply(result.output);
        if (reply.status == TextRecognitionHelper::unavailable)
            return noEngine();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(reply.text);
        if (decoder.hasError()) {
            qCWarning(lcImageEnrichment).noquote()
                << "Text recognition failed:" << name() << "wrote text that is not UTF-8";
            return std::nullopt;
        }
        return text;
    }

    // The engine cannot start here: said once, and no helper is started again.
    std::nullopt_t noEngine()
    {
        if (!m_unavailable.exchange(true))
            qCWarning(lcImageEnrichment).noquote()
                << "Text recognition off:" << name() << "cannot start its engine; no more images are recognised";
        return std::nullopt;
    }

    const QString m_program;
    std::atomic_bool m_unavailable = false;
    std::timed_mutex m_turn;
    // The launcher outlives the helper it started.
    ChildLauncher m_launcher;
    std::unique_ptr<ChildProcess> m_child;
};

} // namespace

OCRClient liveOCRClient(const QString &helper)
{
    auto state = std::make_shared<Helper>(helper);
    return OCRClient{
        .recognizeText = [state](const QByteArray &imageData,
                                 const CancellationToken &cancel) { return state->recognize(imageData, cancel); },
    };
}

QString installedTextRecognitionHelper()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/')
           + QLatin1String(TextRecognitionHelper::programName);
}

} // namespace quorin
