/*
 * Checks the default clients that Dependencies::value hands out in these tests. On each call,
 * every operation reports an issue named after itself and then gives a fixed result. A table pairs
 * each operation with a call through Dependencies::value and the expected outcome as text; the
 * describe overloads and outcome produce that text for any result type or thrown error. Further
 * tests show that replacing one member of a client keeps the other members reporting and that
 * disabled clients answer nothing. Others show that client records compare field by field, strip
 * tracking parameters for display, and keep their error type across a QFuture.
 */
#include "Clients/AppBundleClient.h"
#include "Clients/AppIconClient.h"
#include "Clients/CurrencyRatesClient.h"
#include "Clients/DragFileClient.h"
#include "Clients/FaviconClient.h"
#include "Clients/FocusClient.h"
#include "Clients/FrontmostAppClient.h"
#include "Clients/HotkeyClient.h"
#include "Clients/ImageConversionClient.h"
#include "Clients/InterpretClient.h"
#include "Clients/LaunchAtLoginClient.h"
#include "Clients/LinkMetadataClient.h"
#include "Clients/MacActivityClient.h"
#include "Clients/MapSnapshotClient.h"
#include "Clients/ModifierStateClient.h"
#include "Clients/OCRClient.h"
#include "Clients/PasteInjectionClient.h"
#include "Clients/PasteboardClient.h"
#include "Clients/PermissionsClient.h"
#include "Clients/PointerStateClient.h"
#include "Clients/QuickLookClient.h"
#include "Clients/QuickLookError.h"
#include "Clients/RemoteCopyOverlayClient.h"
#include "Clients/SoundClient.h"
#include "Clients/SummaryClient.h"
#include "Clients/ThumbnailClient.h"
#include "Clients/WindowSystemClient.h"
#include "Dependencies/Dependencies.h"
#include "support/IssueExpectations.h"

#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <cmath>

namespace quorin {
namespace {

// Results written as text, so that one table holds every operation.
QString describe(bool value)
{
    // Each describe overload turns one result type into fixed text. Values a placeholder is not
    // expected to give collapse into "other" or "some", so a row only states the one expected
    // outcome.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString describe(qint64 value)
{
    return QString::number(value);
}

QString describe(PasteboardAccessBehavior behavior)
{
    return behavior == PasteboardAccessBehavior::platformDefault ? QStringLiteral("platformDefault")
                                                                 : QStringLiteral("other");
}

QString describe(PasteKeystroke keystroke)
{
    return keystroke == PasteKeystroke::ctrlV ? QStringLiteral("ctrlV") : QStringLiteral("other");
}

// A future that has completed, with its result.
QString describe(const QFuture<std::optional<RawCapture>> &future)
{
    // A pending future reads as "pending" instead of blocking in result(), so a placeholder whose
    // future never completes fails the row rather than hanging the test.
    if (!future.isFinished())
        return QStringLiteral("pending");
    // The future's result is an optional capture; an empty optional reads as "completed with
    // none".
    return future.result() ? QStringLiteral("completed with a capture") : QStringLiteral("completed with none");
}

QString describe(const ImageDimensions &dimensions)
{
    return QStringLiteral("%1x%2").arg(dimensions.width).arg(dimensions.height);
}

QString describe(const ConvertedImage &image)
{
    // Only the UTI of the converted representation is compared, not its bytes.
    return image.representation.uti;
}

QString describe(const QUrl &url)
{
    return url.toString();
}

QString describe(SummaryModelAvailability availability)
{
    return availability == SummaryModelAvailability::modelNotReady ? QStringLiteral("modelNotReady")
                                                                   : QStringLiteral("other");
}

QString describe(LaunchAtLoginStatus status)
{
    return status == LaunchAtLoginStatus::disabled ? QStringLiteral("disabled") : QStringLiteral("other");
}

QString describe(const QList<InstalledApplication> &applications)
{
    return applications.isEmpty() ? QStringLiteral("none") : QStringLiteral("some");
}

QString describe(const Subscription &subscription)
{
    return subscription.isActive() ? QStringLiteral("active stream") : QStringLiteral("finished stream");
}

// Covers every std::optional result without a more specific overload, reporting only whether a
// value is present.
template<typename T>
QString describe(const std::optional<T> &value)
{
    return value ? QStringLiteral("a value") : QStringLiteral("none");
}

// Calls an operation and describes its result, or the error it threw.
template<typename Call>
QString outcome(Call &&call)
{
    try {
        // A void operation has nothing to describe, so finishing without an exception reads as
        // "returns".
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            return QStringLiteral("returns");
        } else {
            return describe(call());
        }
    } catch (const std::exception &error) {
        // Only the two error types the table expects are named; what() is appended, so "throws
        // ImageConversionError noImageRepresentation" pins both the type and the message.
        QString type = QStringLiteral("another error");
        if (dynamic_cast<const ImageConversionError *>(&error))
            type = QStringLiteral("ImageConversionError");
        else if (dynamic_cast<const LaunchAtLoginError *>(&error))
            type = QStringLiteral("LaunchAtLoginError");
        return QStringLiteral("throws ") + type + u' ' + QString::fromUtf8(error.what());
    }
}

// One table row. key is the dependency key's name, operation is the issue name each call must
// report, call runs the operation and describes its outcome, and result is the expected
// description.
struct PlaceholderRow {
    const char *key;
    QString operation;
    std::function<QString()> call;
    QString result;
};

template<typename Key, typename Call>
PlaceholderRow row(const char *operation, Call call, const char *result)
{
    // The row's lambda looks the client up through Dependencies::value on each invocation, so
    // every run goes through whatever value is current for Key at that moment.
    return {Key::name, QString::fromLatin1(operation),
            [call] { return outcome([&call] { return call(Dependencies::value<Key>()); }); },
            QString::fromUtf8(result)};
}

// Shared inputs for the table: six bytes passed where operations take image data, a link carrying
// a query parameter, and one public.png representation wrapping those bytes.
const QByteArray image("\x89PNG\r\n", 6);
const QUrl link(QStringLiteral("http://localhost/page?utm_source=x"));
const QList<RawRepresentation> pngRepresentations{{QStringLiteral("public.png"), image}};

std::vector<PlaceholderRow> placeholderRows()
{
    // Operations that return nothing expect "returns"; the rest expect the text of their fixed
    // result, or the thrown error's type and message.
    return {
        row<PasteboardClientKey>(
            "PasteboardClient.changeCount", [](const auto &c) { return c.changeCount(); }, "0"),
        row<PasteboardClientKey>(
            "PasteboardClient.readCapture",
            [](const auto &c) { return c.readCapture(PasteboardClient::OwnWrite::whole); }, "completed with none"),
        row<PasteboardClientKey>(
            "PasteboardClient.write", [](const auto &c) { c.write({pngRepresentations}); }, "returns"),
        row<PasteboardClientKey>(
            "PasteboardClient.dragFormats",
            [](const auto &c) {
                // The placeholder must offer neither text nor any format; the lambda folds both
                // checks into true.
                const PasteboardFormats formats = c.dragFormats({pngRepresentations});
                return !formats.text && formats.formats.isEmpty();
            },
            "true"),
        row<PasteboardClientKey>(
            "PasteboardClient.streamedFormats",
            [](const auto &c) {
                // handedOver records whether the sink callback ran. The placeholder must not call
                // it and must return empty formats.
                bool handedOver = false;
                const PasteboardFormats formats =
                    c.streamedFormats(1, [&](const PasteboardClient::RepresentationSink &) { handedOver = true; });
                return !handedOver && !formats.text && formats.formats.isEmpty();
            },
            "true"),
        row<PasteboardClientKey>(
            "PasteboardClient.streamedFormatsInParts",
            [](const auto &c) {
                bool handedOver = false;
                // Checked the same way as streamedFormats: the part sink must never run and no
                // formats may be offered.
                const PasteboardFormats formats =
                    c.streamedFormatsInParts(1, 2, [&](const PasteboardClient::PartSink &) { handedOver = true; }, {});
                return !handedOver && !formats.text && formats.formats.isEmpty();
            },
            "true"),
        row<PasteboardClientKey>(
            "PasteboardClient.writeFormats", [](const auto &c) { c.writeFormats({}); }, "returns"),
        row<PasteboardClientKey>(
            "PasteboardClient.accessBehavior", [](const auto &c) { return c.accessBehavior(); }, "platformDefault"),
        row<PasteInjectionClientKey>(
            "PasteInjectionClient.isSecureInputActive", [](const auto &c) { return c.isSecureInputActive(); }, "false"),
        row<PasteInjectionClientKey>(
            "PasteInjectionClient.secureInputCulpritName", [](const auto &c) { return c.secureInputCulpritName(); },
            "none"),
        row<PasteInjectionClientKey>(
            "PasteInjectionClient.postCommandV", [](const auto &c) { c.postCommandV(PasteKeystroke::ctrlV); },
            "returns"),
        row<PermissionsClientKey>(
            "PermissionsClient.isAccessibilityTrusted", [](const auto &c) { return c.isAccessibilityTrusted(true); },
            "false"),
        row<PermissionsClientKey>(
            "PermissionsClient.canPostEvents", [](const auto &c) { return c.canPostEvents(); }, "false"),
        row<PermissionsClientKey>(
            "PermissionsClient.openAccessibilitySettings", [](const auto &c) { c.openAccessibilitySettings(); },
            "returns"),
        row<FocusClientKey>(
            "FocusClient.remember", [](const auto &c) { c.remember(); }, "returns"),
        row<FocusClientKey>(
            "FocusClient.restore", [](const auto &c) { return c.restore(std::chrono::milliseconds(300)); }, "false"),
        row<FocusClientKey>(
            "FocusClient.giveBack", [](const auto &c) { c.giveBack(); }, "returns"),
        row<FocusClientKey>(
            "FocusClient.rememberedWindowPasteKeystroke",
            [](const auto &c) { return c.rememberedWindowPasteKeystroke(); }, "ctrlV"),
        row<ModifierStateClientKey>(
            "ModifierStateClient.isCommandPressed", [](const auto &c) { return c.isCommandPressed(); }, "false"),
        row<PointerStateClientKey>(
            "PointerStateClient.isLeftButtonDown", [](const auto &c) { return c.isLeftButtonDown(); }, "false"),
        row<WindowSystemClientKey>(
            "WindowSystemClient.isCompositingManagerRunning",
            [](const auto &c) { return c.isCompositingManagerRunning(); }, "false"),
        row<WindowSystemClientKey>(
            "WindowSystemClient.keepOutOfTaskbars", [](const auto &c) { c.keepOutOfTaskbars(quintptr(42)); },
            "returns"),
        row<WindowSystemClientKey>(
            "WindowSystemClient.watchFocus", [](const auto &c) { return c.watchFocus(quintptr(42), [](bool) {}); },
            "finished stream"),
        row<FrontmostAppClientKey>(
            "FrontmostAppClient.frontmostBundleID", [](const auto &c) { return c.frontmostBundleID(); }, "none"),
        row<MacActivityClientKey>(
            "MacActivityClient.isUserActive", [](const auto &c) { return c.isUserActive(60); }, "true"),
        row<SoundClientKey>(
            "SoundClient.play", [](const auto &c) { c.play(SoundEffect::paste); }, "returns"),
        row<OCRClientKey>(
            "OCRClient.recognizeText", [](const auto &c) { return c.recognizeText(image, CancellationToken()); },
            "none"),
        row<SummaryClientKey>(
            "SummaryClient.availability", [](const auto &c) { return c.availability(); }, "modelNotReady"),
        row<SummaryClientKey>(
            "SummaryClient.summarize", [](const auto &c) { return c.summarize(QStringLiteral("Some text")); }, "none"),
        row<ThumbnailClientKey>(
            "ThumbnailClient.makeThumbnail",
            [](const auto &c) { return c.makeThumbnail(image, 128, CancellationToken()); }, "none"),
        row<FaviconClientKey>(
            "FaviconClient.favicon", [](const auto &c) { return c.favicon(QStringLiteral("localhost")); }, "none"),
        row<LinkMetadataClientKey>(
            "LinkMetadataClient.metadata", [](const auto &c) { return c.metadata(link); }, "none"),
        row<LinkMetadataClientKey>(
            "LinkMetadataClient.image", [](const auto &c) { return c.image(link, std::nullopt); }, "none"),
        row<InterpretClientKey>(
            "InterpretClient.interpret", [](const auto &c) { return c.interpret(QStringLiteral("#FF0000")); }, "none"),
        row<ImageConversionClientKey>(
            "ImageConversionClient.dimensions", [](const auto &c) { return c.dimensions(pngRepresentations); },
            "throws ImageConversionError noImageRepresentation"),
        row<ImageConversionClientKey>(
            "ImageConversionClient.convert",
            [](const auto &c) { return c.convert(pngRepresentations, ImageConversionOptions::standard()); },
            "throws ImageConversionError noImageRepresentation"),
        row<CurrencyRatesClientKey>(
            "CurrencyRatesClient.load", [](const auto &c) { return c.load(); }, "none"),
        row<MapSnapshotClientKey>(
            "MapSnapshotClient.snapshot",
            [](const auto &c) {
                // Same request values as the equality test below, whose third field is
                // spanDegrees.
                return c.snapshot({48.85, 2.35, 0.05, 320, 200});
            },
            "none"),
        row<AppBundleClientKey>(
            "AppBundleClient.bundleURL", [](const auto &c) { return c.bundleURL(); },
            "file:///Applications/Quorin.app"),
        row<AppBundleClientKey>(
            "AppBundleClient.showInFinder", [](const auto &c) { c.showInFinder(); }, "returns"),
        row<AppIconClientKey>(
            "AppIconClient.icon", [](const auto &c) { return c.icon(QStringLiteral("org.kde.kate"), 32, 2); }, "none"),
        row<AppIconClientKey>(
            "AppIconClient.displayName", [](const auto &c) { return c.displayName(QStringLiteral("org.kde.kate")); },
            "none"),
        row<AppIconClientKey>(
            "AppIconClient.installedApplications", [](const auto &c) { return c.installedApplications(); }, "none"),
        row<DragFileClientKey>(
            "DragFileClient.temporaryFile",
            [](const auto &c) {
                return c.temporaryFile({image, QStringLiteral("public.png"), {}});
            },
            "file:///dev/null"),
        row<HotkeyClientKey>(
            "HotkeyClient.events",
            [](const auto &c) { return c.events(AppShortcut::activatePanel, [] { ADD_FAILURE() << "a press"; }); },
            "finished stream"),
        row<HotkeyClientKey>(
            "HotkeyClient.shortcut", [](const auto &c) { return c.shortcut(QStringLiteral("activatePanel")); }, "none"),
        row<HotkeyClientKey>(
            "HotkeyClient.setShortcut",
            [](const auto &c) {
                c.setShortcut(QStringLiteral("nextPinboard"), StoredShortcut{45, 2304});
            },
            "returns"),
        row<HotkeyClientKey>(
            "HotkeyClient.isTaken", [](const auto &c) { return c.isTaken(QStringLiteral("activatePanel")); }, "false"),
        row<HotkeyClientKey>(
            "HotkeyClient.takenChanged", [](const auto &c) { return c.takenChanged([] {}); }, "finished stream"),
        row<HotkeyClientKey>(
            "HotkeyClient.setPaused", [](const auto &c) { c.setPaused(true); }, "returns"),
        row<HotkeyClientKey>(
            "HotkeyClient.keysymForScanCode", [](const auto &c) { return c.keysymForScanCode(55); }, "none"),
        row<LaunchAtLoginClientKey>(
            "LaunchAtLoginClient.status", [](const auto &c) { return c.status(); }, "disabled"),
        row<LaunchAtLoginClientKey>(
            "LaunchAtLoginClient.setEnabled", [](const auto &c) { c.setEnabled(true); },
            "throws LaunchAtLoginError unimplemented"),
        row<LaunchAtLoginClientKey>(
            "LaunchAtLoginClient.openLoginItemsSettings", [](const auto &c) { c.openLoginItemsSettings(); }, "returns"),
        row<RemoteCopyOverlayClientKey>(
            "RemoteCopyOverlayClient.show",
            [](const auto &c) {
                // Fields are given by position: an item ID, kind image, three empty optionals, the
                // public.png representation, and two more empty optionals.
                c.show({ID<ClipboardItem>(), ContentKind::image, std::nullopt, std::nullopt, std::nullopt,
                        pngRepresentations, std::nullopt, std::nullopt});
            },
            "returns"),
        row<QuickLookClientKey>(
            "QuickLookClient.preview",
            [](const auto &c) {
                c.preview({ID<ClipboardItem>(), ContentKind::image, std::nullopt, std::nullopt, std::nullopt,
                           pngRepresentations});
            },
            "returns"),
    };
}

TEST(PlaceholderClients, EveryOperationReportsItsNameOncePerCallThenGivesItsResult)
{
    // Each row gets its own ExpectIssues scope, so the issues collected belong to that row alone.
    for (const PlaceholderRow &row : placeholderRows()) {
        SCOPED_TRACE(row.operation.toStdString());
        // An operation name begins with its client's name, whose initial must match the key's
        // name. This catches a row that pairs a key with another client's operation.
        EXPECT_TRUE(row.operation.startsWith(QString::fromLatin1(row.key).at(0).toUpper()));
        testing::ExpectIssues issues;
        // Calling twice shows the result stays the same and that the issue is reported on each
        // call, not just the first.
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(row.call(), row.result);
        // Exactly two issues, both named after the operation; a third issue, or one with another
        // name, fails the row.
        EXPECT_EQ(issues.names(), QStringList({row.operation, row.operation}));
        const IssueReport report = issues.reports().at(0);
        // The report carries the placeholder's source location, which must be under a Clients/
        // directory and have a positive line.
        EXPECT_TRUE(report.file.contains(u"Clients/")) << report.file.toStdString();
        EXPECT_GT(report.line, 0);
    }
}

TEST(PlaceholderClients, TheLoginItemPlaceholderFailsWhateverTheArgument)
{
    // One ExpectIssues scope spans both calls, so it must collect two reports.
    testing::ExpectIssues issues;
    for (const bool enabled : {true, false}) {
        try {
            Dependencies::value<LaunchAtLoginClientKey>().setEnabled(enabled);
            ADD_FAILURE() << "setEnabled did not fail";
        } catch (const LaunchAtLoginError &error) {
            // For either argument, the thrown error equals serviceFailed("unimplemented").
            EXPECT_EQ(error, LaunchAtLoginError::serviceFailed(QStringLiteral("unimplemented")));
        }
    }
    EXPECT_EQ(issues.names(), QStringList(2, QStringLiteral("LaunchAtLoginClient.setEnabled")));
    // The first report records the call's argument as text: "true" from the first loop iteration.
    EXPECT_EQ(issues.reports().at(0).arguments, QStringList{QStringLiteral("true")});
}

TEST(PlaceholderClients, ReplacingOneOperationKeepsTheOthersReporting)
{
    // Copies the placeholder client and replaces only canPostEvents; the other members stay the
    // placeholder's.
    PermissionsClient permissions = Dependencies::value<PermissionsClientKey>();
    permissions.canPostEvents = [] { return true; };
    // For the lifetime of scope, Dependencies::value returns this copy.
    DependencyOverride<PermissionsClientKey> scope(permissions);

    testing::ExpectIssues issues;
    EXPECT_TRUE(Dependencies::value<PermissionsClientKey>().canPostEvents());
    EXPECT_FALSE(Dependencies::value<PermissionsClientKey>().isAccessibilityTrusted(false));
    // Only the untouched member reports, because canPostEvents now runs the replacement.
    EXPECT_EQ(issues.names(), QStringList{QStringLiteral("PermissionsClient.isAccessibilityTrusted")});
}

TEST(PlaceholderClients, DisabledValuesAnswerNothingAndReportNothing)
{
    const MapSnapshotClient maps = MapSnapshotClient::disabled();
    const LinkMetadataClient links = LinkMetadataClient::disabled();
    const InterpretClient interpretations = InterpretClient::disabled();
    const CurrencyRatesClient rates = CurrencyRatesClient::disabled();
    // Calls twice to show that repeated calls keep answering none; no ExpectIssues scope is open
    // here.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(maps.snapshot({48.85, 2.35, 0.05, 320, 200}), std::nullopt);
        EXPECT_EQ(links.metadata(link), std::nullopt);
        EXPECT_EQ(links.image(link, QUrl(QStringLiteral("http://localhost/a.png"))), std::nullopt);
        EXPECT_EQ(interpretations.interpret(QStringLiteral("#FF0000")), std::nullopt);
        EXPECT_EQ(rates.load(), std::nullopt);
    }
}

TEST(ClientRecords, EqualityFollowsEveryField)
{
    const MapSnapshotRequest paris{48.85, 2.35, 0.05, 320, 200};
    MapSnapshotRequest wider = paris;
    wider.spanDegrees = 0.1;
    EXPECT_EQ(paris, (MapSnapshotRequest{48.85, 2.35, 0.05, 320, 200}));
    EXPECT_NE(paris, wider);
    // A NaN field makes the request unequal to itself, because fields compare with floating-point
    // equality.
    const MapSnapshotRequest nowhere{std::nan(""), 2.35, 0.05, 320, 200};
    EXPECT_FALSE(nowhere == nowhere);

    // An absent name differs from a given one, so the optional name takes part in equality.
    const DragFileRequest unnamed{image, QStringLiteral("public.png"), std::nullopt};
    const DragFileRequest named{image, QStringLiteral("public.png"), QStringLiteral("Screenshot")};
    EXPECT_NE(unnamed, named);
    EXPECT_EQ(named, (DragFileRequest{image, QStringLiteral("public.png"), QStringLiteral("Screenshot")}));

    EXPECT_EQ(DragFileError(DragFileError::Kind::couldNotWriteFile),
              DragFileError(DragFileError::Kind::couldNotWriteFile));
    EXPECT_NE(QuickLookError(QuickLookError::Kind::couldNotWriteFile),
              QuickLookError(QuickLookError::Kind::couldNotPresent));
    const QuickLookPreviewRequest preview{
        ID<ClipboardItem>(), ContentKind::image,
        std::nullopt,        std::nullopt,
        std::nullopt,        {{QStringLiteral("public.png"), image}, {QStringLiteral("public.tiff"), image}}};
    // Reversing the same representations makes the requests unequal, because the list is compared
    // in order.
    QuickLookPreviewRequest reordered = preview;
    std::reverse(reordered.representations.begin(), reordered.representations.end());
    EXPECT_NE(preview, reordered);
    EXPECT_EQ(preview, QuickLookPreviewRequest(preview));

    // encodeFailed carries its output format, so errors for different formats differ.
    EXPECT_NE(ImageConversionError::encodeFailed(ImageOutputFormat::png),
              ImageConversionError::encodeFailed(ImageOutputFormat::jpeg));
    EXPECT_EQ(ImageConversionError::encodeFailed(ImageOutputFormat::heic),
              ImageConversionError::encodeFailed(ImageOutputFormat::heic));
    EXPECT_NE(ImageConversionError::noImageRepresentation(), ImageConversionError::decodeFailed());

    // serviceFailed errors compare by their message as well.
    EXPECT_NE(LaunchAtLoginError::serviceFailed(QStringLiteral("a")),
              LaunchAtLoginError::serviceFailed(QStringLiteral("b")));
}

TEST(ClientRecords, TheRemoteCopyCardShowsALinkWithoutItsTrackingParameters)
{
    const QString tracked = QStringLiteral("https://localhost/article?id=7&utm_source=feed");
    const QString html = QStringLiteral("<a href=\"%1\">article</a>").arg(tracked);
    // A link item whose text content, preview and plain-text representation all carry utm_source;
    // the HTML representation holds the tracked link as well.
    const RemoteCopyOverlayRequest request{
        ID<ClipboardItem>(),
        ContentKind::link,
        QStringLiteral("localhost"),
        tracked,
        tracked,
        {{QStringLiteral("public.html"), html.toUtf8()}, {QStringLiteral("public.utf8-plain-text"), tracked.toUtf8()}},
        QStringLiteral("firefox"),
        LinkMetadata{QStringLiteral("Article"), std::nullopt, std::nullopt, QStringLiteral("Local")},
    };

    // The cleaned copy drops utm_source from textContent, preview and the plain-text
    // representation's bytes. The HTML representation, host, app name and metadata stay as they
    // were.
    const RemoteCopyOverlayRequest presented = request.cleaningTrackingParametersForPresentation();
    const QString clean = QStringLiteral("https://localhost/article?id=7");
    RemoteCopyOverlayRequest expected = request;
    expected.textContent = clean;
    expected.preview = clean;
    expected.representations[1].data = clean.toUtf8();
    EXPECT_EQ(presented, expected);

    // Nothing to clean, or no text: the request as it was.
    for (const std::optional<QString> &text : {std::optional(clean), std::optional<QString>()}) {
        RemoteCopyOverlayRequest plain = request;
        plain.textContent = text;
        EXPECT_EQ(plain.cleaningTrackingParametersForPresentation(), plain);
    }
}

TEST(ClientRecords, ErrorsKeepTheirTypeAcrossAFuture)
{
    QPromise<QUrl> promise;
    QFuture<QUrl> future = promise.future();
    promise.start();
    // setException stores the error, and future.result() rethrows it; catching DragFileError below
    // shows the concrete type survives the trip.
    promise.setException(DragFileError(DragFileError::Kind::couldNotCreateDirectory));
    promise.finish();
    try {
        future.result();
        ADD_FAILURE() << "no error";
    } catch (const DragFileError &error) {
        EXPECT_EQ(error.kind(), DragFileError::Kind::couldNotCreateDirectory);
        // what() gives the name of the error's kind.
        EXPECT_STREQ(error.what(), "couldNotCreateDirectory");
    }
}

TEST(ClientRecords, AppShortcutsAreListedInOrderUnderTheirNames)
{
    QStringList keys;
    // rawKey gives the text key of each shortcut; the expected list pins both the names and their
    // order in allAppShortcuts.
    for (const AppShortcut shortcut : allAppShortcuts)
        keys << rawKey(shortcut);
    EXPECT_EQ(keys, QStringList({"activatePanel", "nextPinboard", "previousPinboard"}));
}

} // namespace
} // namespace quorin
