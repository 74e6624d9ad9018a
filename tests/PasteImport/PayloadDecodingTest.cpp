/*
 * Checks how decodePasteboardItems turns a payload byte string into pasteboard items. It covers
 * inline archives, references to files in the external-data folder, the exact error text for each
 * bad payload, the refusal of names and files that lead outside that folder, and which archived
 * objects count as items. The fixture makes a fresh temporary root holding an "_EXTERNAL_DATA"
 * folder for each test. ArchiveBuilder builds the keyed archives.
 */
#include "ArchiveBuilder.h"
#include "PasteStoreFixture.h"

#include "PasteImport/PasteImport.h"
#include "Persistence/PersistenceError.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quorin;
using namespace quorin::testing;

namespace {

const QString plainText = QStringLiteral("public.utf8-plain-text");
// Shaped like a UUID, this is the file name that valid external references point at.
const QString name = QStringLiteral("0F3C8E52-7A41-4B9D-9C3E-2B8D5F6A1E47");

// The message of the error `decode` throws, or "no error".
QString failure(const QByteArray &payload, const std::optional<QString> &folder)
{
    try {
        decodePasteboardItems(payload, folder);
    } catch (const PersistenceError &error) {
        // Every decoding fault must be reported with the database kind. Other exception types are
        // not caught and escape to the test.
        EXPECT_EQ(error.kind(), PersistenceError::Kind::database);
        return error.description();
    }
    return QStringLiteral("no error");
}

class PayloadDecoding : public ::testing::Test {
protected:
    // Declared before `folder` because members are set up in declaration order, and `folder` is
    // built from `root`'s path.
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("_EXTERNAL_DATA"));
    QByteArray archive = pasteArchive({{{plainText, QByteArrayLiteral("outside")}}});

    // The external-data folder has to exist before any test writes payload files into it.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }

    void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

TEST_F(PayloadDecoding, readsInlineAndExternalArchives)
{
    const QList<GeneratedItem> items{{{plainText, QByteArrayLiteral("one")}}, {{plainText, QByteArrayLiteral("two")}}};
    const QList<PasteboardItemData> expected{{{plainText, QByteArrayLiteral("one")}},
                                             {{plainText, QByteArrayLiteral("two")}}};
    write(QDir(folder).filePath(name), pasteArchive(items));

    // The same archive must decode to the same items whether it is stored inline or as a file.
    // With an inline payload, no folder is needed.
    EXPECT_EQ(decodePasteboardItems(inlinePayload(pasteArchive(items)), std::nullopt), expected);
    EXPECT_EQ(decodePasteboardItems(externalPayload(name), folder), expected);
    // Bytes after the name are ignored.
    EXPECT_EQ(decodePasteboardItems(externalPayload(name) + "trailing", folder), expected);
    // An empty payload has no prefix byte at all, and it yields no items rather than an error.
    EXPECT_TRUE(decodePasteboardItems(QByteArray(), folder).isEmpty());
}

TEST_F(PayloadDecoding, failsWithTheTextOfEachFault)
{
    const QString missing = QStringLiteral("11111111-2222-3333-4444-555555555555");
    // Each case pairs a payload and folder with the full message expected, not just a fragment of
    // it.
    const struct {
        const char *name;
        QByteArray payload;
        std::optional<QString> folder;
        QString message;
    } cases[] = {
        {"prefix 0", QByteArray(1, '\0'), folder, QStringLiteral("PasteImport: unknown payload prefix 0x0")},
        {"prefix 127",
         QByteArray("\x7f"
                    "abc"),
         folder, QStringLiteral("PasteImport: unknown payload prefix 0x7f")},
        {"prefix 255", QByteArray("\xff"), folder, QStringLiteral("PasteImport: unknown payload prefix 0xff")},
        {"inline junk",
         QByteArray("\x01"
                    "junk"),
         folder, QStringLiteral("PasteImport: not a keyed archive")},
        {"inline tag alone", QByteArray("\x01"), folder, QStringLiteral("PasteImport: not a keyed archive")},
        {"property list that is no archive",
         inlinePayload(QByteArrayLiteral(
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>")),
         folder, QStringLiteral("PasteImport: not a keyed archive")},
        {"36 bytes in all", externalPayload(name).left(36), folder,
         QStringLiteral("PasteImport: truncated external-data reference")},
        {"name beyond ASCII", externalPayload(name).replace(5, 1, "\xc3"), folder,
         QStringLiteral("PasteImport: unreadable external-data reference")},
        {"no folder", externalPayload(name), std::nullopt,
         QStringLiteral("PasteImport: unreadable external-data reference")},
        {"no such file", externalPayload(missing), folder,
         QStringLiteral("PasteImport: external payload unreadable: ") + missing},
    };
    for (const auto &testCase : cases) {
        // Labels any failure with the case name, since all cases run in one test.
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(failure(testCase.payload, testCase.folder), testCase.message);
    }
}

TEST_F(PayloadDecoding, readsNothingOutsideTheExternalDataFolder)
{
    // A readable archive outside the folder, reachable by the names below.
    write(root.filePath(QStringLiteral("outside")), archive);
    // Rows below: the first and third are padded with NUL bytes up to 36. The second is "../" (3)
    // plus "./" thirteen times (26) plus "outside" (7), which makes 36. The fourth is 35
    // characters of UUID text ending in '/'.
    const QString outsidePath = root.filePath(QStringLiteral("outside"));

    // Names of 36 characters that are no UUID.
    const QByteArray traversals[] = {
        QByteArray("../outside").leftJustified(36, '\0'),
        "../" + QByteArray("./").repeated(13) + "outside",
        QByteArray("/etc/hostname").leftJustified(36, '\0'),
        QByteArray("0F3C8E52-7A41-4B9D-9C3E-2B8D5F6A1E4/"),
    };
    for (const QByteArray &traversal : traversals) {
        // Guards that each name is exactly 36 bytes, so the failure comes from the name check and
        // not from the truncation check.
        ASSERT_EQ(traversal.size(), 36);
        // constData stops at the first NUL, so the trace shows only the visible part of a padded
        // name.
        SCOPED_TRACE(traversal.constData());
        EXPECT_EQ(failure("\x02" + traversal, folder),
                  QStringLiteral("PasteImport: unreadable external-data reference"));
    }

    // A UUID name that is a symbolic link out of the folder, a folder, and a
    // FIFO (which would block a plain read forever).
    const QString link = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
    // These three names are well-formed UUIDs, so they pass the name check. They must then fail
    // when the file is read, with the "payload unreadable" message that ends in the name.
    ASSERT_TRUE(QFile::link(outsidePath, QDir(folder).filePath(link)));
    const QString subfolder = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000002");
    ASSERT_TRUE(QDir(folder).mkdir(subfolder));
    const QString fifo = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000003");
    // mkfifo returns 0 on success, and mode 0600 leaves the FIFO readable by its owner.
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(folder).filePath(fifo)).constData(), 0600), 0);
    for (const QString &unreadable : {link, subfolder, fifo}) {
        SCOPED_TRACE(qPrintable(unreadable));
        EXPECT_EQ(failure(externalPayload(unreadable), folder),
                  QStringLiteral("PasteImport: external payload unreadable: ") + unreadable);
    }
}

TEST_F(PayloadDecoding, keepsOnlyItemsWithADictionaryOfBytes)
{
    ArchiveBuilder builder;
    // The type string and the data object are each made once and shared by several entries below.
    const quint64 type = builder.string(plainText);
    const quint64 text = builder.data(QByteArrayLiteral("kept"));
    const quint64 good = builder.pasteItem({{plainText, QByteArrayLiteral("kept")}});
    // A value that is text, not bytes: the item decodes with no data.
    const quint64 textValue = builder.instance(QStringLiteral("PasteCore.PasteboardItem"),
                                               {{QStringLiteral("data"), builder.dictionary({{type, type}})}});
    // "data" holding an array, and no "data" at all.
    const quint64 arrayData =
        builder.instance(QStringLiteral("PasteCore.PasteboardItem"), {{QStringLiteral("data"), builder.array({text})}});
    // These two entries and `textValue` above are archived as PasteboardItem instances but carry
    // no usable dictionary of bytes. `other` is of a different class.
    const quint64 noData = builder.instance(QStringLiteral("PasteCore.PasteboardItem"), {});
    const quint64 other = builder.instance(QStringLiteral("NSObject"), {});
    // The root mixes real items, items without usable data, a foreign object and a bare data
    // object.
    builder.setRoot(builder.array({good, textValue, other, arrayData, noData, text}));

    // Traced through the root: good gives "kept", textValue gives {}, other is dropped, arrayData
    // gives {}, noData gives {}, and text is dropped. That leaves four entries, in root order.
    const QList<PasteboardItemData> expected{{{plainText, QByteArrayLiteral("kept")}}, {}, {}, {}};
    EXPECT_EQ(decodePasteboardItems(inlinePayload(builder.binary()), std::nullopt), expected);

    // A root that is no array holds no items, and is no error.
    ArchiveBuilder dictionaryRoot;
    dictionaryRoot.setRoot(dictionaryRoot.dictionary({}));
    EXPECT_TRUE(decodePasteboardItems(inlinePayload(dictionaryRoot.binary()), std::nullopt).isEmpty());
    ArchiveBuilder noRoot;
    // A builder that was never given a root still produces bytes. They decode to an empty list,
    // not an error.
    EXPECT_TRUE(decodePasteboardItems(inlinePayload(noRoot.binary()), std::nullopt).isEmpty());
}
