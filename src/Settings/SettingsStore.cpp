#include "Settings/SettingsStore.h"

#include "Core/AppPaths.h"
#include "Core/Logging.h"
#include "Core/PrivateFile.h"
#include "Core/PrivateFolder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace quorin {

namespace {

// What a stored object says about a preference: its value, or nothing. An
// object of another kind is replaced by the default; one of the right kind
// that does not read as a value is left in place.
template<typename T>
struct Decoded {
    std::optional<T> value;
    bool anotherKind = false;

    static Decoded of(T value) { return {std::move(value), false}; }
    static Decoded mistyped() { return {std::nullopt, true}; }
    static Decoded unreadable() { return {std::nullopt, false}; }
};

bool isText(const QVariant &stored)
{
    return stored.typeId() == QMetaType::QString;
}

bool isData(const QVariant &stored)
{
    return stored.typeId() == QMetaType::QByteArray;
}

struct BoolCodec {
    using Value = bool;

    static Decoded<bool> decode(const QVariant &stored)
    {
        if (stored.typeId() == QMetaType::Bool)
            return Decoded<bool>::of(stored.toBool());
        if (isText(stored)) {
            const QString text = stored.toString();
            if (text == QLatin1StringView("true"))
                return Decoded<bool>::of(true);
            if (text == QLatin1StringView("false"))
                return Decoded<bool>::of(false);
        }
        return Decoded<bool>::mistyped();
    }

    static std::optional<QVariant> encode(const bool &value)
    {
        return QVariant(value ? QStringLiteral("true") : QStringLiteral("false"));
    }
};

// A choice, stored as the text of its case.
template<typename E, std::optional<E> (*parse)(QStringView)>
struct ChoiceCodec {
    using Value = E;

    static Decoded<E> decode(const QVariant &stored)
    {
        if (!isText(stored))
            return Decoded<E>::mistyped();
        if (const auto value = parse(stored.toString()))
            return Decoded<E>::of(*value);
        return Decoded<E>::unreadable();
    }

    static std::optional<QVariant> encode(const E &value) { return QVariant(rawValue(value)); }
};

template<OptionEnumeration E>
using OptionCodec = ChoiceCodec<E, fromRawValue<E>>;

using HistoryCapacityCodec = ChoiceCodec<HistoryCapacity, historyCapacityFromRawValue>;

// A text, stored as given.
struct TextCodec {
    using Value = QString;

    static Decoded<QString> decode(const QVariant &stored)
    {
        if (!isText(stored))
            return Decoded<QString>::mistyped();
        return Decoded<QString>::of(stored.toString());
    }

    static std::optional<QVariant> encode(const QString &value) { return QVariant(value); }
};

// A set of texts, stored as a JSON array of strings (sorted, so that the file
// does not change when the set does not).
struct TextSetCodec {
    using Value = QSet<QString>;

    static Decoded<Value> decode(const QVariant &stored)
    {
        if (!isData(stored))
            return Decoded<Value>::mistyped();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return Decoded<Value>::unreadable();
        Value texts;
        for (const QJsonValue &element : document.array()) {
            if (!element.isString())
                return Decoded<Value>::unreadable();
            texts.insert(element.toString());
        }
        return Decoded<Value>::of(std::move(texts));
    }

    static std::optional<QVariant> encode(const Value &texts)
    {
        QStringList sorted(texts.cbegin(), texts.cend());
        std::sort(sorted.begin(), sorted.end());
        return QVariant(QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact));
    }
};

// Image conversion options, stored as a JSON object.
struct ConversionOptionsCodec {
    using Value = ImageConversionOptions;

    static Decoded<Value> decode(const QVariant &stored)
    {
        if (!isData(stored))
            return Decoded<Value>::mistyped();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return Decoded<Value>::unreadable();
        try {
            return Decoded<Value>::of(ImageConversionOptions::fromJson(document.object()));
        } catch (const DecodingError &) {
            return Decoded<Value>::unreadable();
        }
    }

    // JSON has no number for NaN or the infinities.
    static std::optional<QVariant> encode(const Value &options)
    {
        if (!std::isfinite(options.quality))
            return std::nullopt;
        return QVariant(QJsonDocument(options.toJson()).toJson(QJsonDocument::Compact));
    }
};

// An optional date: ISO 8601 UTC text with milliseconds; none removes the key.
struct OptionalDateCodec {
    using Value = std::optional<QDateTime>;

    static Decoded<Value> decode(const QVariant &stored)
    {
        if (stored.typeId() == QMetaType::QDateTime && stored.toDateTime().isValid())
            return Decoded<Value>::of(stored.toDateTime().toUTC());
        if (isText(stored)) {
            const QDateTime date = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
            if (date.isValid())
                return Decoded<Value>::of(date.toUTC());
        }
        return Decoded<Value>::mistyped();
    }

    // A date that would not read back (invalid, or outside the years ISO text
    // can carry) cannot be stored.
    static std::optional<QVariant> encode(const Value &date)
    {
        if (!date)
            return QVariant();
        const QString text = date->toUTC().toString(Qt::ISODateWithMs);
        const QDateTime readBack = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!date->isValid() || !readBack.isValid() || readBack != *date)
            return std::nullopt;
        return QVariant(text);
    }
};

// Binds a preference to its key. A stored object that does not read as a
// value is read as `fallback`, or, where given, as `unreadableAs`: then it is
// logged and left in the file, whatever its kind, until a value is set.
template<typename Codec>
SharedPreference<typename Codec::Value> bindPreference(const std::shared_ptr<SettingsFile> &file, const char *keyText,
                                                       typename Codec::Value fallback,
                                                       std::optional<typename Codec::Value> unreadableAs = {})
{
    using Value = typename Codec::Value;
    const QString key = QString::fromLatin1(keyText);
    Value value = fallback;
    bool writeDefault = true;
    if (const auto stored = file->value(key)) {
        Decoded<Value> decoded = Codec::decode(*stored);
        writeDefault = decoded.anotherKind;
        if (decoded.value) {
            value = std::move(*decoded.value);
        } else if (unreadableAs) {
            qCWarning(lcSettings).noquote()
                << QStringLiteral("The preference %1 holds a value that cannot be read (%2); it is read as %3 until "
                                  "another is chosen.")
                       .arg(key, stored->toString(), Codec::encode(*unreadableAs).value_or(QVariant()).toString());
            value = std::move(*unreadableAs);
            writeDefault = false;
        }
    }
    if (writeDefault)
        storePreference(*file, key, Codec::encode(fallback));
    return SharedPreference<Value>(
        std::make_shared<PreferenceSlot<Value>>(key, file, &Codec::encode, std::move(value)));
}

// An older release kept two yes/no keys where two choices live now. While a
// choice's key is missing, it is filled from its legacy key: "quorinOnly" when
// that reads as true, else "off". Legacy keys are only ever read.
void migrateLegacyKey(SettingsFile &file, const char *key, const char *legacyKey)
{
    const QString choiceKey = QString::fromLatin1(key);
    if (file.value(choiceKey))
        return;
    const auto legacy = file.value(QString::fromLatin1(legacyKey));
    const bool wasOn = legacy && BoolCodec::decode(*legacy).value == true;
    file.write(choiceKey, wasOn ? QStringLiteral("quorinOnly") : QStringLiteral("off"));
}

std::shared_ptr<SettingsFile> migrated(std::unique_ptr<QSettings> settings)
{
    auto file = std::make_shared<SettingsFile>(std::move(settings));
    file->beginBatch(); // ended once every preference is bound
    migrateLegacyKey(*file, "quorinPlainTextBehavior", "quorinAlwaysPlainText");
    migrateLegacyKey(*file, "quorinURLCleaningBehavior", "quorinCleanTrackingParameters");
    return file;
}

} // namespace

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings) : SettingsStore(migrated(std::move(settings)))
{}

SettingsStore::SettingsStore(std::shared_ptr<SettingsFile> file)
    : m_file(file)
    , m_pauseRecording(bindPreference<BoolCodec>(file, "quorinPauseRecording", false))
    , m_ignoreConcealed(bindPreference<BoolCodec>(file, "quorinIgnoreConcealed", true))
    , m_ignoreAutoGenerated(bindPreference<BoolCodec>(file, "quorinIgnoreAutoGenerated", true))
    , m_ignoredBundleIDs(bindPreference<TextSetCodec>(file, "quorinIgnoredBundleIDs", {}))
    // A retention that cannot be read must never delete anything.
    , m_historyCapacity(bindPreference<HistoryCapacityCodec>(file, "quorinHistoryCapacity", defaultHistoryCapacity,
                                                             HistoryCapacity::unlimited))
    , m_directPasteEnabled(bindPreference<BoolCodec>(file, "quorinDirectPasteEnabled", true))
    , m_plainTextBehavior(
          bindPreference<OptionCodec<PlainTextBehavior>>(file, "quorinPlainTextBehavior", PlainTextBehavior::off))
    , m_urlCleaningBehavior(
          bindPreference<OptionCodec<URLCleaningBehavior>>(file, "quorinURLCleaningBehavior", URLCleaningBehavior::off))
    , m_captureUniversalClipboard(bindPreference<BoolCodec>(file, "quorinCaptureUniversalClipboard", true))
    , m_pasteUniversalClipboardWhenCommandHeld(
          bindPreference<BoolCodec>(file, "quorinPasteUniversalClipboardWhenCommandHeld", false))
    , m_showRemoteCopyOverlay(bindPreference<BoolCodec>(file, "quorinShowRemoteCopyOverlay", true))
    , m_remoteCopyOverlayMode(bindPreference<OptionCodec<RemoteCopyOverlayMode>>(file, "quorinRemoteCopyOverlayMode",
                                                                                 RemoteCopyOverlayMode::whenActive))
    , m_soundEffectsEnabled(bindPreference<BoolCodec>(file, "quorinSoundEffectsEnabled", false))
    , m_ocrEnabled(bindPreference<BoolCodec>(file, "quorinOcrEnabled", true))
    , m_aiSummariesEnabled(bindPreference<BoolCodec>(file, "quorinAiSummariesEnabled", true))
    , m_imageConversionOptions(bindPreference<ConversionOptionsCodec>(file, "quorinImageConversionOptions",
                                                                      ImageConversionOptions::standard()))
    , m_showMenuBarIcon(bindPreference<BoolCodec>(file, "quorinShowMenuBarIcon", true))
    , m_menuBarIconStyle(
          bindPreference<OptionCodec<MenuBarIconStyle>>(file, "quorinMenuBarIconStyle", MenuBarIconStyle::clipboard))
    , m_didWarnMenuBarHidden(bindPreference<BoolCodec>(file, "quorinDidWarnMenuBarHidden", false))
    , m_quickPasteModifier(bindPreference<OptionCodec<QuickPasteModifier>>(file, "quorinQuickPasteModifier",
                                                                           QuickPasteModifier::command))
    , m_plainTextModifier(
          bindPreference<OptionCodec<PlainTextModifier>>(file, "quorinPlainTextModifier", PlainTextModifier::shift))
    , m_iCloudSyncEnabled(bindPreference<BoolCodec>(file, "quorinICloudSyncEnabled", false))
    , m_lastSyncAt(bindPreference<OptionalDateCodec>(file, "quorinLastSyncAt", std::nullopt))
    , m_syncServerURI(bindPreference<TextCodec>(file, "quorinSyncServerURI", QString()))
{
    file->endBatch();
}

SettingsStore SettingsStore::openStandard()
{
    // The preferences hold the ignore rules and the sync server's address: the
    // folder is the user's alone and the file too, as the history's are. A
    // file that exists before QSettings first writes keeps its mode across
    // QSettings' replacing writes.
    const QString path = standardFilePath();
    try {
        ensurePrivateFolder(AppPaths::configFolder());
        ensurePrivateFile(path);
    } catch (const PrivateFolderError &error) {
        qCWarning(lcSettings).noquote() << "Could not make the preferences folder private:" << error.what();
    } catch (const PrivateFileError &error) {
        qCWarning(lcSettings).noquote() << "Could not make the preferences file private:" << error.what();
    }
    return SettingsStore(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

QString SettingsStore::standardFilePath()
{
    return QDir(AppPaths::configFolder()).filePath(QStringLiteral("Quorin.conf"));
}

HistoryCapacity SettingsStore::shownHistoryCapacity() const
{
    const auto stored = m_file->value(m_historyCapacity.key());
    if (stored && !HistoryCapacityCodec::decode(*stored).value)
        return defaultHistoryCapacity;
    return m_historyCapacity.get();
}

QString SettingsStore::fileName() const
{
    return m_file->fileName();
}

PasteMode SettingsStore::pasteMode() const
{
    return m_directPasteEnabled.get() ? PasteMode::directPaste : PasteMode::copyOnly;
}

IgnoreRules SettingsStore::ignoreRules() const
{
    return {m_ignoreConcealed.get(), m_ignoreAutoGenerated.get(), m_ignoredBundleIDs.get()};
}

void SettingsStore::setPauseRecording(bool value) const
{
    m_pauseRecording.set(value);
}

void SettingsStore::setImageConversionOptions(const ImageConversionOptions &value) const
{
    m_imageConversionOptions.set(value);
}

void SettingsStore::setICloudSyncEnabled(bool value) const
{
    m_iCloudSyncEnabled.set(value);
}

void SettingsStore::setLastSyncAt(std::optional<QDateTime> value) const
{
    m_lastSyncAt.set(std::move(value));
}

void SettingsStore::setSyncServerURI(const QString &value) const
{
    m_syncServerURI.set(value);
}

} // namespace quorin
