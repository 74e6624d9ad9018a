#include "PasteFeature/PasteEngine.h"

#include "Core/Logging.h"
#include "Domain/PastePayload.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/TrackingParameters.h"
#include "Persistence/PersistenceError.h"

namespace quorin {

namespace {

QString describe(const PasteInjectionError &error)
{
    return QStringLiteral("PasteInjectionError.") + error.message();
}

bool hasType(const QList<RawRepresentation> &representations, QLatin1StringView uti)
{
    return std::any_of(representations.begin(), representations.end(),
                       [uti](const RawRepresentation &representation) { return representation.uti == uti; });
}

} // namespace

PasteEngine::PasteEngine(ClipboardRepository repository, PasteboardClient pasteboard, PasteInjectionClient injection,
                         PermissionsClient permissions, std::function<bool()> cleanTrackingParametersByDefault,
                         std::function<QDateTime()> now)
    : m_repository(std::move(repository))
    , m_pasteboard(std::move(pasteboard))
    , m_injection(std::move(injection))
    , m_permissions(std::move(permissions))
    , m_cleanTrackingParametersByDefault(std::move(cleanTrackingParametersByDefault))
    , m_now(std::move(now))
{}

PasteOutcome PasteEngine::perform(const PasteRequest &request)
{
    const QString itemText = request.itemID.description();

    std::optional<ClipboardItem> item;
    QList<RawRepresentation> representations;
    try {
        item = m_repository.item(request.itemID);
        for (const ItemRepresentation &stored : m_repository.representations(request.itemID))
            representations.append(RawRepresentation{stored.uti, stored.data});
    } catch (...) {
        qCWarning(lcPaste).noquote() << QStringLiteral("paste: could not load representations for %1: %2")
                                            .arg(itemText,
                                                 debugDescription(PersistenceError::from(std::current_exception())));
        return PasteOutcome::failed();
    }

    bool cleaned = false;
    if (request.replacementText) {
        representations = {RawRepresentation{QString(PasteboardTypeID::plainText), request.replacementText->toUtf8()}};
    } else {
        if (item && item->textContent && !item->textContent->isEmpty()
            && !hasType(representations, PasteboardTypeID::plainText) && (request.plainTextOnly || request.transform)) {
            representations.append(
                RawRepresentation{QString(PasteboardTypeID::plainText), item->textContent->toUtf8()});
        }
        if (item && item->kind == ContentKind::link
            && (request.urlCleaning == URLCleaningMode::clean
                || (request.urlCleaning == URLCleaningMode::automatic && m_cleanTrackingParametersByDefault()))) {
            CleanedRepresentations result = cleanedTrackingURLRepresentations(representations);
            representations = std::move(result.representations);
            cleaned = result.didClean;
        }
    }
    if (request.transform)
        representations = transformedRepresentations(representations, *request.transform);

    const PasteboardPayload payload =
        pastePayload(representations, request.plainTextOnly || request.replacementText || cleaned,
                     item ? std::optional(item->kind) : std::nullopt);
    if (payload.representations.isEmpty()) {
        // Writing nothing would wipe the user's clipboard and look like success.
        qCWarning(lcPaste).noquote() << QStringLiteral("paste: nothing to paste for %1").arg(itemText);
        return PasteOutcome::failed();
    }

    m_pasteboard.write(payload);

    try {
        m_repository.touch(request.itemID, m_now());
    } catch (...) {
        qCWarning(lcPaste).noquote() << QStringLiteral("paste: touch failed for %1: %2")
                                            .arg(itemText,
                                                 debugDescription(PersistenceError::from(std::current_exception())));
    }

    if (request.mode == PasteMode::copyOnly) {
        qCInfo(lcPaste) << "paste: copy-only (direct paste disabled)";
        return PasteOutcome::copiedOnly(CopyOnlyReason::directPasteDisabled());
    }
    if (!m_permissions.isAccessibilityTrusted(false)) {
        qCInfo(lcPaste) << "paste: copy-only (accessibility not trusted)";
        return PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility());
    }
    if (m_injection.isSecureInputActive()) {
        const std::optional<QString> culprit = m_injection.secureInputCulpritName();
        qCInfo(lcPaste).noquote() << QStringLiteral("paste: copy-only (secure input active, culprit=%1)")
                                         .arg(culprit.value_or(QStringLiteral("unknown")));
        return PasteOutcome::copiedOnly(CopyOnlyReason::secureInput(culprit));
    }

    onWillPost();

    try {
        m_injection.postCommandV();
    } catch (const PasteInjectionError &error) {
        const PasteOutcome outcome =
            error.kind() == PasteInjectionError::Kind::secureInputActive
                ? PasteOutcome::copiedOnly(CopyOnlyReason::secureInput(m_injection.secureInputCulpritName()))
                : PasteOutcome::copiedOnly(CopyOnlyReason::noAccessibility());
        qCWarning(lcPaste).noquote()
            << QStringLiteral("paste: Ctrl+V post failed (%1) → copy-only").arg(describe(error));
        return outcome;
    }
    qCInfo(lcPaste) << "paste: pasted (Ctrl+V posted)";
    return PasteOutcome::pasted();
}

QDebug operator<<(QDebug debug, const PasteOutcome &outcome)
{
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    switch (outcome.kind()) {
    case PasteOutcome::Kind::pasted:
        return debug << "pasted";
    case PasteOutcome::Kind::failed:
        return debug << "failed";
    case PasteOutcome::Kind::copiedOnly:
        break;
    }
    const CopyOnlyReason &reason = outcome.reason();
    switch (reason.kind()) {
    case CopyOnlyReason::Kind::directPasteDisabled:
        return debug << "copiedOnly(directPasteDisabled)";
    case CopyOnlyReason::Kind::noAccessibility:
        return debug << "copiedOnly(noAccessibility)";
    case CopyOnlyReason::Kind::secureInput:
        break;
    }
    return debug << "copiedOnly(secureInput(culprit: "
                 << (reason.culprit() ? QStringLiteral("\"%1\"").arg(*reason.culprit()) : QStringLiteral("nil"))
                 << "))";
}

} // namespace quorin
