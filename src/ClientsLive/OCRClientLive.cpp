/*
 * Runs the text recognition helper as a child process for each image and turns the run's outcome
 * into text. The closure that liveOCRClient returns shares one HelperState among all its copies.
 * It hands the helper the image on its input, and textFrom maps each way a run can end to text or
 * a warning. The atomic flag is set once a helper reports that its engine cannot start; from then
 * on, calls start no process.
 */
#include "ClientsLive/OCRClientLive.h"

#include "ClientsLive/ChildProcess.h"
#include "Core/Logging.h"
#include "Imaging/TextRecognitionHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringDecoder>

#include <atomic>
#include <memory>
#include <unistd.h>

namespace quorin {

namespace {

struct HelperState {
    QString program;
    // Atomic because calls from several threads read and set it side by side.
    std::atomic_bool unavailable = false;
};

std::optional<QString> textFrom(const HelperState &helper, const ChildProcess::Result &run)
{
    using End = ChildProcess::Result::End;
    const QString name = QDir::toNativeSeparators(helper.program);
    // Each abnormal end gives nothing; only a normal exit goes on to the status check.
    switch (run.end) {
    // Cancellation is asked for by the caller, so it gets no warning.
    case End::cancelled:
        return std::nullopt;
    case End::notStarted:
        qCWarning(lcImageEnrichment).noquote() << "Text recognition failed:" << name << "could not start:" << run.error;
        return std::nullopt;
    case End::failed:
        qCWarning(lcImageEnrichment).noquote() << "Text recognition failed:" << name << "-" << run.error;
        return std::nullopt;
    case End::killedBySignal:
        qCWarning(lcImageEnrichment).noquote() << "Text recognition failed:" << name << "ended by signal" << run.signal;
        return std::nullopt;
    case End::tooMuchOutput:
        qCWarning(lcImageEnrichment).noquote() << "Text recognition failed:" << name << "wrote more than"
                                               << TextRecognitionHelper::maxTextBytes << "bytes of text";
        return std::nullopt;
    case End::exited:
        break;
    }
    // Any exit code other than done, including codes not known here, counts as a failure.
    if (run.exitCode != TextRecognitionHelper::done) {
        qCWarning(lcImageEnrichment).noquote()
            << "Text recognition failed:" << name << "ended with status" << run.exitCode;
        return std::nullopt;
    }
    // A stateless decoder decodes the whole output in one pass and reports invalid sequences
    // through hasError.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(run.output);
    if (decoder.hasError()) {
        qCWarning(lcImageEnrichment).noquote() << "Text recognition failed:" << name << "wrote text that is not UTF-8";
        return std::nullopt;
    }
    // A helper that wrote nothing found no text.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

OCRClient liveOCRClient(const QString &helper)
{
    auto state = std::make_shared<HelperState>();
    state->program = helper;
    return OCRClient{
        .recognizeText = [state](const QByteArray &imageData,
                                 const CancellationToken &cancel) -> std::optional<QString> {
            // Checked before the run, so a disabled helper or a cancelled token starts no process.
            if (state->unavailable.load() || cancel.isCancelled())
                return std::nullopt;
            const ChildProcess::Result run = ChildProcess::run(
                state->program, {QLatin1String(TextRecognitionHelper::parentOption), QString::number(::getpid())},
                imageData, TextRecognitionHelper::maxTextBytes, cancel);
            if (run.end == ChildProcess::Result::End::exited && run.exitCode == TextRecognitionHelper::unavailable) {
                // exchange returns the old value, so only the first run to see the report warns,
                // even when several end together.
                if (!state->unavailable.exchange(true))
                    qCWarning(lcImageEnrichment).noquote()
                        << "Text recognition off:" << QDir::toNativeSeparators(state->program)
                        << "cannot start its engine; no more images are recognised";
                return std::nullopt;
            }
            return textFrom(*state, run);
        },
    };
}

QString installedTextRecognitionHelper()
{
    // applicationDirPath needs the QCoreApplication object, hence the requirement stated in the
    // header.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/')
           + QLatin1String(TextRecognitionHelper::programName);
}

} // namespace quorin
