/*
 * Keeps one Recognition, and so one helper, shared by every copy of the returned OCRClient. Each
 * call sends requestHeader(image.size) and the image, decodes a done reply's bytes as UTF-8 inside
 * the acceptance callback, and returns the text or nothing. A reply with status unavailable sets a
 * flag that makes every later call return nothing without starting a helper.
 */
#include "ClientsLive/Images/OCRClientLive.h"

#include "ClientsLive/Helpers/ImageHelperProcess.h"
#include "Core/Logging.h"
#include "Imaging/TextRecognitionHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringDecoder>

#include <atomic>
#include <memory>

namespace quorin {

namespace {

// Recognition in a helper shared by a client's copies, and what is known of
// its engine.
class Recognition {
public:
    explicit Recognition(const QString &program) : m_helper(program, QStringLiteral("Text recognition")) {}

    std::optional<QString> recognize(const ByteSource &image, const CancellationToken &cancel)
    {
        // Checked before waiting for the turn: a call already waiting when the flag is set still
        // sends its request.
        if (m_unavailable.load())
            return std::nullopt;
        QString text;
        const std::optional<TextRecognitionHelper::Reply> reply =
            m_helper.request(TextRecognitionHelper::requestHeader(image.size), image, cancel,
                             [&](const TextRecognitionHelper::Reply &reply) {
                                 // Replies that are not done pass unchecked and are sorted out
                                 // after the request; `text` stays empty for them.
                                 if (reply.status != TextRecognitionHelper::done)
                                     return true;
                                 // A stateless decoder handles the whole reply as one buffer;
                                 // rejecting invalid UTF-8 makes the request give nothing and
                                 // replace the helper.
                                 QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                                 text = decoder.decode(reply.text);
                                 if (!decoder.hasError())
                                     return true;
                                 qCWarning(lcImageEnrichment).noquote()
                                     << "Text recognition failed:" << m_helper.name() << "wrote text that is not UTF-8";
                                 return false;
                             });
        if (!reply)
            return std::nullopt;
        // exchange returns the flag's previous value, so only the first caller to see unavailable
        // logs the warning.
        if (reply->status == TextRecognitionHelper::unavailable) {
            // The engine cannot start here: said once, and no helper is
            // started again.
            if (!m_unavailable.exchange(true))
                qCWarning(lcImageEnrichment).noquote() << "Text recognition off:" << m_helper.name()
                                                       << "cannot start its engine; no more images are recognised";
            return std::nullopt;
        }
        // A done reply with no text, or any other status, leaves `text` empty and gives nothing.
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }

private:
    std::atomic_bool m_unavailable = false;
    ImageHelperProcess m_helper;
};

} // namespace

OCRClient liveOCRClient(const QString &helper)
{
    // Shared, so the helper lives until the last copy of the client is destroyed.
    auto state = std::make_shared<Recognition>(helper);
    return OCRClient{
        .recognizeText = [state](const ByteSource &imageData,
                                 const CancellationToken &cancel) { return state->recognize(imageData, cancel); },
    };
}

QString installedTextRecognitionHelper()
{
    // applicationDirPath needs the QCoreApplication object to exist.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/')
           + QLatin1String(TextRecognitionHelper::programName);
}

} // namespace quorin
