/*
 * Tests X11ClipboardMapping in both directions. capture turns the targets an X11 selection owner
 * offers into a RawCapture of representations, type identifiers, a source and a change count.
 * formats, dragFormats and FormatsBuilder turn a payload back into target names and bytes.
 * FakeOwner builds a CaptureSource from a target list, answers reads from that list and logs each
 * read, so tests can tell targets that were fetched from those only named. Other tests check that
 * formats built in parts equal those built at once, and that a list still being built shows only
 * prefixes of its final bytes.
 */
#include "Platform/X11/X11ClipboardMapping.h"
#include "Platform/X11/X11ClipboardData.h"

#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"

#include <QUrl>

#include <algorithm>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace quorin {
namespace {

namespace Type = PasteboardTypeID;
using Target = std::pair<QByteArray, QByteArray>;

// A capture from an owner that offers `targets` (name, bytes) in this order.
struct FakeOwner {
    explicit FakeOwner(QList<Target> offered = {}) : targets(std::move(offered)) {}

    QList<Target> targets;
    // The defaults give an owner and an active application, read remote copies and Quorin's own
    // writes, and skip concealed copies; tests change them one at a time.
    std::optional<QString> owner = QStringLiteral("org.example.Owner");
    std::optional<QString> active = QStringLiteral("org.example.Active");
    bool captureRemote = true;
    bool readsConcealed = false;
    bool readsOwnWrite = true;
    // Names of targets fetched, in order; lets a test check that a target was only listed, not
    // read.
    QList<QByteArray> readLog;

    // Lists the targets in offered order, then gives capture callbacks that read from the same
    // list; changeCount is fixed at 7 so tests can see it passed through.
    std::optional<RawCapture> capture()
    {
        X11ClipboardMapping::CaptureSource source;
        for (const Target &target : targets)
            source.targets.append(target.first);
        // A name that is not offered returns nullopt, as a failed read would.
        source.read = [this](const QByteArray &name) -> std::optional<QByteArray> {
            readLog.append(name);
            for (const Target &target : targets) {
                if (target.first == name)
                    return target.second;
            }
            return std::nullopt;
        };
        // The callbacks read the members when called, so changing owner or active between captures
        // changes what the next capture sees.
        source.ownerApplication = [this] { return owner; };
        source.activeApplication = [this] { return active; };
        source.captureRemote = captureRemote;
        source.readsConcealed = readsConcealed;
        source.readsOwnWrite = readsOwnWrite;
        source.changeCount = 7;
        return X11ClipboardMapping::capture(source);
    }
};

RawRepresentation rep(QLatin1StringView uti, const QByteArray &data)
{
    return {QString(uti), data};
}

// Builds an expected set; the order of names in the list does not matter.
QSet<QString> types(std::initializer_list<QString> names)
{
    return QSet<QString>(names);
}

TEST(X11ClipboardMapping, CapturesTable)
{
    // Each case gives the offered targets, whether remote copies are read, and the expected
    // representations in their expected order, type identifiers and source.
    struct Case {
        const char *what;
        QList<Target> targets;
        bool captureRemote;
        QList<RawRepresentation> representations;
        QSet<QString> typeIdentifiers;
        std::optional<QString> source;
    };
    const QString owner = QStringLiteral("org.example.Owner");
    // The cases show a fixed output order whatever the offer order: plain text before HTML or file
    // URLs, and RTF, PNG, JPEG even when JPEG comes first. Type identifiers name every offered
    // target except protocol ones like TARGETS, mapped or raw. The source is a non-empty
    // org.nspasteboard.source, else the owner. It is nullopt for a secret hint or a remote copy
    // without a marker. A secret hint, or a remote copy that is not wanted, gives type identifiers
    // but no representations.
    const Case cases[] = {
        {"text and HTML, protocol targets dropped, other encodings not read",
         {{"TARGETS", "x"},
          {"TIMESTAMP", "x"},
          {"SAVE_TARGETS", ""},
          {"text/html", "<b>hi</b>"},
          {"STRING", "hi"},
          {"UTF8_STRING", "hi"},
          {"TEXT", "hi"}},
         true,
         {rep(Type::plainText, "hi"), rep(Type::html, "<b>hi</b>")},
         types({QString(Type::html), QString(Type::plainText)}),
         owner},
        {"empty UTF8_STRING falls back, STRING is Latin-1",
         {{"UTF8_STRING", ""}, {"STRING", "caf\xe9"}},
         true,
         {rep(Type::plainText, "caf\xc3\xa9")},
         types({QString(Type::plainText)}),
         owner},
        {"a file list becomes one representation per file, other URIs and comments skipped",
         {{"text/uri-list",
           "# copied\r\nfile:///home/a/one.txt\r\nhttps://example.org/\r\nFILE:///tmp/two%20words.png\r\n"},
          {"x-special/gnome-copied-files", "copy\nfile:///ignored"},
          {"UTF8_STRING", "one.txt"}},
         true,
         {rep(Type::plainText, "one.txt"), rep(Type::fileURL, "file:///home/a/one.txt"),
          rep(Type::fileURL, "FILE:///tmp/two%20words.png")},
         types({QString(Type::fileURL), QString(Type::plainText)}),
         owner},
        {"GNOME's file list when there is no uri-list",
         {{"x-special/gnome-copied-files", "cut\nfile:///a\nfile:///b"}},
         true,
         {rep(Type::fileURL, "file:///a"), rep(Type::fileURL, "file:///b")},
         types({QString(Type::fileURL)}),
         owner},
        {"images in their order, RTF from either target, unknown targets named only",
         {{"image/jpeg", "J"},
          {"image/png", "P"},
          {"application/rtf", "{\\rtf1}"},
          {"application/x-private", "secret"}},
         true,
         {rep(Type::rtf, "{\\rtf1}"), rep(Type::png, "P"), rep(Type::jpeg, "J")},
         types({QString(Type::jpeg), QString(Type::png), QString(Type::rtf), QStringLiteral("application/x-private")}),
         owner},
        {"source marker wins over the owner; markers are type identifiers",
         {{"UTF8_STRING", "x"},
          {"org.nspasteboard.source", "org.example.Marker"},
          {"org.nspasteboard.TransientType", ""}},
         true,
         {rep(Type::plainText, "x")},
         types({QString(Type::plainText), QString(Type::source), QString(Type::transient)}),
         QStringLiteral("org.example.Marker")},
        {"an empty source marker does not count",
         {{"UTF8_STRING", "x"}, {"org.nspasteboard.source", ""}},
         true,
         {rep(Type::plainText, "x")},
         types({QString(Type::plainText), QString(Type::source)}),
         owner},
        {"password manager hint adds the concealed marker, and nothing more is read",
         {{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}},
         true,
         {},
         types({QString(Type::plainText), QStringLiteral("x-kde-passwordManagerHint"), QString(Type::concealed)}),
         std::nullopt},
        {"a hint other than secret adds nothing",
         {{"UTF8_STRING", "x"}, {"x-kde-passwordManagerHint", "public"}},
         true,
         {rep(Type::plainText, "x")},
         types({QString(Type::plainText), QStringLiteral("x-kde-passwordManagerHint")}),
         owner},
        {"remote capture: no source from the owner, data when wanted",
         {{"UTF8_STRING", "far"}, {"com.apple.is-remote-clipboard", ""}},
         true,
         {rep(Type::plainText, "far")},
         types({QString(Type::plainText), QString(Type::remoteClipboard)}),
         std::nullopt},
        {"remote capture not wanted: types and marker, no data",
         {{"UTF8_STRING", "far"},
          {"com.apple.is-remote-clipboard", ""},
          {"org.nspasteboard.source", "org.example.Phone"}},
         false,
         {},
         types({QString(Type::plainText), QString(Type::remoteClipboard), QString(Type::source)}),
         QStringLiteral("org.example.Phone")},
        {"markers only", {{"org.quorin.quorin.self-write", ""}}, true, {}, types({QString(Type::selfWrite)}), owner},
    };
    // Each case gets a fresh FakeOwner, so readLog holds only that case's reads.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeOwner fake(c.targets);
        fake.captureRemote = c.captureRemote;
        const auto capture = fake.capture();
        ASSERT_TRUE(capture.has_value());
        EXPECT_EQ(capture->representations, c.representations);
        EXPECT_EQ(capture->typeIdentifiers, c.typeIdentifiers);
        EXPECT_EQ(capture->sourceBundleID, c.source);
        // The change count comes from the source unchanged.
        EXPECT_EQ(capture->changeCount, 7);
        // When remote copies are not wanted, only names are taken, so the text target must not
        // appear among the reads.
        if (!c.captureRemote) {
            EXPECT_FALSE(fake.readLog.contains("UTF8_STRING")) << "no data is read";
        }
    }
}

TEST(X11ClipboardMapping, TheTextIsTheFirstValidTargetThenDamagedUtf8ThenLatin1AndNulsAreDropped)
{
    struct Case {
        const char *what;
        QList<Target> targets;
        QByteArray text;
    };
    // The UTF-8 bytes of U+FFFD. The expected texts show one per bad byte: the overlong pair gives
    // two and the encoded surrogate three.
    const QByteArray replacement = "\xef\xbf\xbd";
    // A selection that ends in the middle of a character (the euro sign's
    // first two bytes), offered as both UTF-8 and STRING.
    const QByteArray cut = "caf\xc3\xa9 cr\xc3\xa8me 3 \xe2\x82";
    // The first target that is valid UTF-8 wins. Failing that, a UTF-8 target whose only flaw is a
    // character cut at its end wins over STRING, but only if it holds other non-ASCII UTF-8. Then
    // STRING is read as Latin-1. If nothing fits, the first target read wins, with bad sequences
    // replaced. The reading order is the mapping's own: text/plain;charset=utf-8 beats a valid
    // text/plain offered before it. NULs are removed before any of this, and a target of NULs only
    // counts as empty.
    const Case cases[] = {
        {"a bad byte in UTF8_STRING: valid text/plain wins",
         {{"UTF8_STRING", "caf\xe9"}, {"text/plain", "caf\xc3\xa9"}},
         "caf\xc3\xa9"},
        {"Latin-1 offered as UTF8_STRING: STRING, Latin-1, wins",
         {{"UTF8_STRING", "caf\xe9"}, {"STRING", "caf\xe9"}},
         "caf\xc3\xa9"},
        {"UTF-8 with a character cut at its end wins over the same bytes as STRING",
         {{"UTF8_STRING", cut}, {"STRING", cut}},
         // Qt replaces each byte of the cut character.
         "caf\xc3\xa9 cr\xc3\xa8me 3 " + replacement + replacement},
        {"a valid later UTF-8 target wins over a cut one",
         {{"UTF8_STRING", cut}, {"text/plain", "caf\xc3\xa9"}, {"STRING", cut}},
         "caf\xc3\xa9"},
        {"a character cut in an otherwise ASCII text holds no UTF-8 to go by: STRING wins",
         {{"UTF8_STRING", "price \xe2\x82"}, {"STRING", "price \xe2\x82"}},
         "price \xc3\xa2\xc2\x82"},
        {"the first valid in reading order, whatever the owner's order",
         {{"text/plain", "plain"}, {"text/plain;charset=utf-8", "utf-8"}, {"UTF8_STRING", "\xff"}},
         "utf-8"},
        {"nothing valid: the first read, each bad sequence replaced",
         {{"UTF8_STRING", "a\xff"
                          "b\xc3"},
          {"text/plain", "second \xfe"}},
         "a" + replacement + "b" + replacement},
        {"an overlong form and an encoded surrogate are not valid",
         {{"UTF8_STRING", "\xc0\xaf|\xed\xa0\x80"}},
         replacement + replacement + "|" + replacement + replacement + replacement},
        {"a NUL inside is dropped, the text after it kept",
         {{"UTF8_STRING", QByteArray("before\0after\0", 13)}},
         "beforeafter"},
        {"NULs in STRING too", {{"STRING", QByteArray("a\0\xe9", 3)}}, "a\xc3\xa9"},
        {"a target of NULs only counts as empty", {{"UTF8_STRING", QByteArray(4, '\0')}, {"STRING", "x"}}, "x"},
        {"valid text is taken as it is, byte order mark included",
         {{"UTF8_STRING", "\xef\xbb\xbfok \xf0\x9f\x99\x82"}},
         "\xef\xbb\xbfok \xf0\x9f\x99\x82"},
    };
    // Every case must give exactly one representation, the chosen plain text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto capture = FakeOwner(c.targets).capture();
        ASSERT_TRUE(capture.has_value());
        ASSERT_EQ(capture->representations.size(), 1);
        EXPECT_EQ(capture->representations.first(), rep(Type::plainText, c.text));
        // The copy is then stored as text.
        const std::optional<ClassifiedContent> content = classify(capture->representations);
        ASSERT_TRUE(content.has_value());
        ASSERT_TRUE(content->textContent.has_value());
        EXPECT_EQ(content->textContent->toUtf8(), c.text);
    }
}

TEST(X11ClipboardMapping, ACopyMarkedSecretIsReadOnlyToTheHintUnlessItIsToBeStored)
{
    FakeOwner fake({{"org.nspasteboard.source", "org.example.Passwords"},
                    {"UTF8_STRING", "hunter2"},
                    {"x-kde-passwordManagerHint", "secret"}});
    // With concealed copies not read, only the hint is fetched, although the source marker and the
    // text are offered before it.
    auto capture = fake.capture();
    ASSERT_TRUE(capture.has_value());
    EXPECT_EQ(fake.readLog, QList<QByteArray>{"x-kde-passwordManagerHint"});
    EXPECT_TRUE(capture->typeIdentifiers.contains(QString(Type::concealed)));
    EXPECT_TRUE(capture->representations.isEmpty());

    // With concealed copies stored, it is read as any other.
    fake.readLog.clear();
    // The same owner is now read in full; the concealed marker is still added, and the source
    // marker now gives the source.
    fake.readsConcealed = true;
    capture = fake.capture();
    ASSERT_TRUE(capture.has_value());
    EXPECT_EQ(capture->representations, QList<RawRepresentation>{rep(Type::plainText, "hunter2")});
    EXPECT_EQ(capture->sourceBundleID, QStringLiteral("org.example.Passwords"));
    EXPECT_TRUE(capture->typeIdentifiers.contains(QString(Type::concealed)));
}

TEST(X11ClipboardMapping, QuorinsOwnWriteIsReadOnlyWhenAsked)
{
    FakeOwner fake({{"text/uri-list", "file:///a\r\nfile:///b\r\n"},
                    {"org.quorin.quorin.self-write", ""},
                    {"org.nspasteboard.source", "org.quorin.Quorin"}});
    // Without readsOwnWrite, the self-write marker stops every read, the source marker's included,
    // yet the offered types are still reported.
    fake.readsOwnWrite = false;
    auto capture = fake.capture();
    ASSERT_TRUE(capture.has_value());
    EXPECT_TRUE(fake.readLog.isEmpty());
    EXPECT_TRUE(capture->representations.isEmpty());
    EXPECT_EQ(capture->typeIdentifiers,
              types({QString(Type::fileURL), QString(Type::selfWrite), QString(Type::source)}));

    // Read in full, the two list entries become two file URL representations, and the marker names
    // the source.
    fake.readsOwnWrite = true;
    capture = fake.capture();
    EXPECT_EQ(capture->representations.size(), 2);
    EXPECT_EQ(capture->sourceBundleID, QStringLiteral("org.quorin.Quorin"));
}

TEST(X11ClipboardMapping, AFileListReadsAsTextAsItsUrlsDo)
{
    // The entries cover percent escapes, an upper-case scheme and a fragment; the expected text is
    // each URL's display form, one per line.
    const QList<QByteArray> entries{"file:///home/a/one.txt", "file:///tmp/two%20words.png", "file:///tmp/caf%C3%A9",
                                    "FILE:///upper", "file:///a#b"};
    QStringList expected;
    for (const QByteArray &entry : entries)
        expected << QUrl::fromEncoded(entry).toDisplayString();
    // The trailing blank line is dropped, and lines are joined with single line feeds, with none
    // at the end.
    EXPECT_EQ(X11ClipboardMapping::uriListText(entries.join("\r\n") + "\r\n\r\n"),
              expected.join(QLatin1Char('\n')).toUtf8());
    EXPECT_EQ(X11ClipboardMapping::uriListText("file:///one\r\n"), "file:///one") << "one entry, no line break";

    // Made with the list, the text is the one made of it: entries that read
    // as written and others, empty ones, one holding a line break.
    QList<QByteArray> stored = entries;
    // Adds an empty entry, one padded with spaces, and one holding a line break, all kept as
    // written in the list.
    stored << ""
           << " file:///padded "
           << "file:///two\nfile:///lines"
           << "file:///last";
    PasteboardPayload files;
    for (const QByteArray &entry : stored)
        files.representations.append(rep(Type::fileURL, entry));
    // dragFormats puts the uri-list first and the gnome-copied-files list last; listText must
    // equal what uriListText makes of that uri-list.
    const auto made = X11ClipboardMapping::dragFormats(files);
    ASSERT_EQ(made.formats.size(), 2);
    EXPECT_EQ(made.listText, X11ClipboardMapping::uriListText(made.formats.first().second));
    // The files to paste are the lines of the list too, as they are written.
    QByteArray copied = "copy";
    // The expected gnome list is a copy line, then the uri-list split on line feeds, each line
    // trimmed of its carriage return and spaces, with blanks dropped; the entry holding a line
    // break thus gives two files.
    for (const QByteArray &line : made.formats.first().second.split('\n')) {
        if (!line.trimmed().isEmpty())
            copied += '\n' + line.trimmed();
    }
    EXPECT_EQ(made.formats.last(), std::pair(QStringLiteral("x-special/gnome-copied-files"), copied));
    EXPECT_TRUE(made.listText.endsWith("\nfile:///two\nfile:///lines\nfile:///last")) << made.listText.toStdString();

    // A text of the copy's own is its text: none is made of the list.
    files.representations.append(rep(Type::plainText, "the paths"));
    // Once the payload has its own plain text, listText stays null, as it does for a payload with
    // no files.
    EXPECT_TRUE(X11ClipboardMapping::dragFormats(files).listText.isNull());
    EXPECT_TRUE(X11ClipboardMapping::dragFormats({{rep(Type::html, "<i>x</i>")}}).listText.isNull());
    // Null and empty differ here: a single empty file entry gives a listText that is empty but not
    // null.
    EXPECT_EQ(X11ClipboardMapping::dragFormats({{rep(Type::fileURL, "")}}).listText, QByteArray(""))
        << "a list of an empty entry reads as no text, made";
}

// A payload made in parts, each by a builder of its own, joined in order:
// the formats are those made at once, wherever it is cut (an empty part, a
// part without files, cuts between the entries of one list).
TEST(X11ClipboardMapping, FormatsMadeInPartsAreThoseMadeAtOnce)
{
    // Mixes file URLs with other types and includes an empty entry and one holding a line break,
    // so cuts fall between list entries, around other types and next to those entries.
    const QList<RawRepresentation> files{
        rep(Type::html, "<i>x</i>"),
        rep(Type::fileURL, "file:///a"),
        rep(Type::fileURL, ""),
        rep(Type::fileURL, "file:///b c"),
        rep(Type::fileURL, "file:///two\nfile:///lines"),
        rep(Type::png, "P"),
        rep(Type::fileURL, "file:///last"),
    };
    // One builder fed every representation in order; its take result is the reference.
    const auto madeAtOnce = [](const QList<RawRepresentation> &representations) {
        X11ClipboardMapping::FormatsBuilder builder;
        for (const RawRepresentation &representation : representations)
            builder.add(representation.uti, representation.data);
        return builder.take(X11ClipboardMapping::FormatsBuilder::Order::type);
    };
    // Cut before the representations at `cuts`.
    const auto madeInParts = [](const QList<RawRepresentation> &representations, const QList<qsizetype> &cuts) {
        // Makes cuts.size() + 1 builders. A representation goes to the part after every cut at or
        // below its index. With {2, 2}, indices 0 and 1 go to part 0, and index 2 passes both cuts
        // to part 2, so part 1 stays empty. A cut at 0 leaves part 0 empty.
        std::vector<X11ClipboardMapping::FormatsBuilder> parts(size_t(cuts.size() + 1));
        for (qsizetype i = 0, part = 0; i < representations.size(); ++i) {
            while (part < cuts.size() && cuts[part] <= i)
                ++part;
            parts[size_t(part)].add(representations[i].uti, representations[i].data);
        }
        // Later parts are moved into the first in order, so append must merge them as if their
        // representations had been added to it directly.
        for (size_t part = 1; part < parts.size(); ++part)
            parts.front().append(std::move(parts[part]));
        return parts.front().take(X11ClipboardMapping::FormatsBuilder::Order::type);
    };
    // Runs once as given and once with plain text added, since plain text decides whether listText
    // is made.
    for (const QList<RawRepresentation> &payload : {files, files + QList{rep(Type::plainText, "the paths")}}) {
        const auto expected = madeAtOnce(payload);
        // Tries a cut at 0, one at the end, a doubled cut and three cuts, then a single cut at
        // each inner index.
        QList<QList<qsizetype>> cutsTried{{0}, {payload.size()}, {2, 2}, {1, 3, 6}};
        for (qsizetype at = 1; at < payload.size(); ++at)
            cutsTried.append(QList<qsizetype>{at});
        for (const QList<qsizetype> &cuts : cutsTried) {
            SCOPED_TRACE(::testing::PrintToString(std::vector(cuts.begin(), cuts.end())));
            const auto made = madeInParts(payload, cuts);
            EXPECT_EQ(made.text, expected.text);
            EXPECT_EQ(made.formats, expected.formats);
            EXPECT_EQ(made.listText, expected.listText);
            // Checked separately because QByteArray compares a null and an empty array as equal.
            EXPECT_EQ(made.listText.isNull(), expected.listText.isNull());
        }
    }
    // Parts of many MiB, joined a piece at a time.
    QList<RawRepresentation> longList;
    // Each entry is 15 + 9 = 24 bytes, 26 with its line break in the uri-list, so that list is
    // about 10.4 million bytes.
    for (int i = 0; i < 400000; ++i)
        longList.append(rep(Type::fileURL, "file:///folder/" + QByteArray::number(i).rightJustified(9, '0')));
    const auto expected = madeAtOnce(longList);
    // Gives parts of 100000, 150001, 0 and 149999 entries, one of them empty.
    const auto made = madeInParts(longList, {100000, 250001, 250001});
    // With EXPECT_TRUE a failure reports no values, which here would run to megabytes.
    EXPECT_TRUE(made.formats == expected.formats);
    EXPECT_TRUE(made.listText == expected.listText);
}

// A file list made in parts shows, while it is made, only bytes its whole
// formats begin with: each part's as it is joined to those before, the
// first part's as its rows come, at least every showBytes. Once it is taken
// nothing shows; a failure says so.
TEST(X11ClipboardMapping, AListMadeInPartsShowsOnlyWhatItsWholeFormatsBeginWith)
{
    using X11ClipboardMapping::FormatsBuilder;
    // The three formats a file list yields; text/plain's bytes are checked against listText, the
    // others against the taken formats.
    const QString listFormats[] = {u"text/uri-list"_qs, u"text/plain"_qs, u"x-special/gnome-copied-files"_qs};
    // Receives the first builder's partial output; read copies out the bytes each format holds so
    // far.
    PasteboardFormatsInProgress shown;
    // What each format showed, at each call-back.
    std::map<QString, std::vector<QByteArray>> seen;
    // On each progress call, takes a snapshot of every format's current bytes, up to 1 << 22 bytes
    // each.
    shown.setOnProgress([&] {
        for (const QString &format : listFormats) {
            QByteArray bytes(1 << 22, Qt::Uninitialized);
            const auto read = shown.read(format, 0, bytes.size(), bytes.data());
            seen[format].push_back(bytes.left(read.count));
        }
    });
    std::vector<FormatsBuilder> parts(3);
    // Only the first builder shows progress; the other two are joined into it later.
    parts.front().showWhileMaking(&shown);
    // i / 10000 sends 10000 entries to each of the three builders.
    for (int i = 0; i < 30000; ++i)
        parts[size_t(i / 10000)].add(QString(Type::fileURL), "file:///tmp/a%20file-" + QByteArray::number(i));
    const qsizetype shownWhileRead = qsizetype(seen[listFormats[0]].size());
    // Each row is at least 24 bytes: the 21-byte prefix, one or more digits, and a line break.
    // With a call at least every showBytes, 10000 rows must give this many calls.
    EXPECT_GE(shownWhileRead, 10000 * 24 / FormatsBuilder::showBytes) << "the first part's rows, as they come";
    for (size_t part = 1; part < parts.size(); ++part)
        parts.front().append(std::move(parts[part]));
    // Each of the two appends must report at least once.
    EXPECT_GE(qsizetype(seen[listFormats[0]].size()), shownWhileRead + 2) << "each part as it is joined";
    // Taking ends the progress: the state becomes taken, and reads return nothing.
    const X11ClipboardMapping::ClipboardFormats whole = parts.front().take(FormatsBuilder::Order::type);
    EXPECT_EQ(shown.state(), PasteboardFormatsInProgress::State::taken);
    char none = 0;
    EXPECT_EQ(shown.read(listFormats[0], 0, 1, &none).count, 0);
    for (const QString &format : listFormats) {
        SCOPED_TRACE(format.toStdString());
        const QByteArray bytes = format == u"text/plain"_qs ? whole.listText : X11ClipboardData::bytes(whole, format);
        ASSERT_GT(bytes.size(), 0);
        ASSERT_FALSE(seen[format].empty());
        qsizetype most = 0;
        // Every snapshot must be a prefix of the final bytes, and the longest must be all of them.
        for (const QByteArray &prefix : seen[format]) {
            EXPECT_TRUE(bytes.startsWith(prefix));
            most = std::max(most, prefix.size());
        }
        EXPECT_EQ(most, bytes.size()) << "all of it shown before it is taken";
    }

    // A failed progress also reads as empty, though its builder has added an entry.
    PasteboardFormatsInProgress failing;
    FormatsBuilder builder;
    builder.showWhileMaking(&failing);
    builder.add(QString(Type::fileURL), "file:///a");
    failing.fail();
    EXPECT_EQ(failing.state(), PasteboardFormatsInProgress::State::failed);
    EXPECT_EQ(failing.read(listFormats[0], 0, 1, &none).count, 0);
}

TEST(X11ClipboardMapping, ReadsOnlyWhatItNeedsAndFallsBackToTheActiveWindow)
{
    FakeOwner fake({{"UTF8_STRING", "a"}, {"STRING", "a"}, {"application/x-huge", "xxxx"}, {"image/png", "P"}});
    fake.owner = std::nullopt;
    const auto capture = fake.capture();
    ASSERT_TRUE(capture.has_value());
    // Only the first text target and the PNG are read; STRING is skipped once UTF8_STRING gave
    // text, and the unknown target is only named.
    EXPECT_EQ(fake.readLog, (QList<QByteArray>{"UTF8_STRING", "image/png"}));
    // With no owner, the active application becomes the source.
    EXPECT_EQ(capture->sourceBundleID, QStringLiteral("org.example.Active"));

    fake.active = std::nullopt;
    // With neither, a capture is still made, but it has no source.
    EXPECT_FALSE(fake.capture()->sourceBundleID.has_value());
    EXPECT_FALSE(FakeOwner{}.capture().has_value()) << "an owner without targets gives no capture";
}

TEST(X11ClipboardMapping, AFileListSharesOneTypeTextAcrossItsEntries)
{
    QByteArray list;
    for (int i = 0; i < 1000; ++i)
        list += "file:///home/someone/file-" + QByteArray::number(i) + "\r\n";
    // 1000 entries, each ending in a carriage return and line feed.
    const auto capture = FakeOwner({{"text/uri-list", list}}).capture();
    ASSERT_TRUE(capture);
    ASSERT_EQ(capture->representations.size(), 1000);
    EXPECT_EQ(capture->representations.last().data, "file:///home/someone/file-999");
    // Every representation's type string points at the first one's data, so the entries share one
    // buffer rather than holding 1000 copies.
    for (const RawRepresentation &representation : capture->representations)
        ASSERT_EQ(representation.uti.constData(), capture->representations.first().uti.constData());
}

TEST(X11ClipboardMapping, PayloadFormats)
{
    // Has two plain texts, two file URLs (one ending in a line break), an unknown type with no
    // data, and other types in mixed order.
    const PasteboardPayload payload{
        {rep(Type::html, "<i>x</i>"), rep(Type::plainText, "x"), rep(Type::fileURL, "file:///a\n"),
         rep(Type::rtf, "{\\rtf1}"), rep(Type::fileURL, "file:///b"), rep(Type::png, "P"),
         RawRepresentation{QStringLiteral("com.example.private"), {}}, rep(Type::plainText, "ignored")}};
    // The first plain text becomes text, and the second is dropped. Known types are written under
    // their MIME names, RTF under two. The unknown type passes through. The file URLs are gathered
    // into both lists after the other types, without the trailing line break. The self-write and
    // source markers come last.
    const auto written = X11ClipboardMapping::formats(payload, QStringLiteral("org.quorin.Quorin"));
    EXPECT_EQ(written.text, QStringLiteral("x"));
    const QList<std::pair<QString, QByteArray>> expected{
        {QStringLiteral("text/html"), "<i>x</i>"},
        {QStringLiteral("text/rtf"), "{\\rtf1}"},
        {QStringLiteral("application/rtf"), "{\\rtf1}"},
        {QStringLiteral("image/png"), "P"},
        {QStringLiteral("com.example.private"), ""},
        {QStringLiteral("text/uri-list"), "file:///a\r\nfile:///b\r\n"},
        // What GTK file managers paste: the files, as a copy.
        {QStringLiteral("x-special/gnome-copied-files"), "copy\nfile:///a\nfile:///b"},
        {QStringLiteral("org.quorin.quorin.self-write"), ""},
        {QStringLiteral("org.nspasteboard.source"), "org.quorin.Quorin"},
    };
    EXPECT_EQ(written.formats, expected);

    // A drag offers the same without the markers.
    const auto dragged = X11ClipboardMapping::dragFormats(payload);
    EXPECT_EQ(dragged.text, written.text);
    EXPECT_EQ(dragged.formats, expected.mid(0, expected.size() - 2));
    for (const RawRepresentation &marker : {rep(Type::selfWrite, ""), rep(Type::source, "org.example.Other")})
        EXPECT_TRUE(X11ClipboardMapping::dragFormats(PasteboardPayload{{marker}}).formats.isEmpty());

    // Even an empty payload gets the two markers, but no text.
    const auto empty = X11ClipboardMapping::formats({}, QStringLiteral("org.quorin.Quorin"));
    EXPECT_FALSE(empty.text.has_value());
    EXPECT_EQ(empty.formats.size(), 2) << "an empty payload carries the two markers only";
}

} // namespace
} // namespace quorin
