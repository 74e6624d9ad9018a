/*
 * Tests PropertyList::parse and KeyedArchive::rootObject against archives from ArchiveBuilder and
 * against binary property lists written byte by byte. The inputs are either well formed or must be
 * refused, such as cycles, out-of-range references, excessive depth, exponential sharing and
 * oversized shared data. Table-driven tests run each case under SCOPED_TRACE so a failure names
 * it. The parse tests only check whether a value comes back, while the decode tests check the kind
 * of KeyedArchive::Error thrown.
 */
#include "ArchiveBuilder.h"

#include "PasteImport/KeyedArchive.h"
#include "PasteImport/PropertyList.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>
#include <vector>

using namespace quorin;
using namespace quorin::testing;

namespace {

const QString itemClass = QStringLiteral("PasteCore.PasteboardItem");

// A binary property list written byte by byte: object i is an array holding
// references to the objects listed in `arrays[i]`; the top object is 0.
// Unless `data` is empty, one more object, after the arrays, holds it.
// Writes what libplist's own writer would refuse to (cycles, references out
// of range) and what it would choke on (very deep nesting).
QByteArray handMadeBinaryList(const std::vector<std::vector<quint32>> &arrays, const QByteArray &data = {})
{
    // Objects follow the "bplist00" header in index order, and `offsets` records where each one
    // starts for the offset table.
    QByteArray bytes("bplist00");
    std::vector<quint32> offsets;
    // Writes big-endian, most significant byte first: 300 at width 4 becomes 00 00 01 2C.
    const auto appendNumber = [&bytes](quint64 value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            bytes.append(char((value >> shift) & 0xFF));
    };
    for (const std::vector<quint32> &references : arrays) {
        offsets.push_back(quint32(bytes.size()));
        // Counts 0 to 14 fit in the marker's low nibble; 15 or more sets the nibble to 0xF and
        // follows it with a 4-byte integer (marker 0x12) holding the count.
        if (references.size() < 15) {
            bytes.append(char(0xA0 | references.size()));
        } else {
            bytes.append(char(0xAF));
            bytes.append(char(0x12));
            appendNumber(references.size(), 4);
        }
        for (const quint32 reference : references)
            appendNumber(reference, 4);
    }
    // The data object's index is arrays.size(), so with one array it is object 1, which sharedData
    // refers to.
    if (!data.isEmpty()) {
        offsets.push_back(quint32(bytes.size()));
        bytes.append(char(0x4F));
        bytes.append(char(0x12));
        appendNumber(quint64(data.size()), 4);
        bytes.append(data);
    }
    // Recorded before the table is written, because the trailer must point at it.
    const quint64 offsetTable = quint64(bytes.size());
    for (const quint32 offset : offsets)
        appendNumber(offset, 4);
    // Trailer: six zero bytes, the two widths, then eight-byte object count, top object (0) and
    // offset table position, 32 bytes in all.
    bytes.append(QByteArray(6, '\0'));
    bytes.append(char(4)); // offset width
    bytes.append(char(4)); // reference width
    appendNumber(offsets.size(), 8);
    appendNumber(0, 8);
    appendNumber(offsetTable, 8);
    return bytes;
}

// A chain of `depth` arrays, each holding the next.
std::vector<std::vector<quint32>> chain(quint32 depth)
{
    // The last array is left empty: chain(3) gives {{1}, {2}, {}}.
    std::vector<std::vector<quint32>> arrays(depth);
    for (quint32 i = 0; i + 1 < depth; ++i)
        arrays[i] = {i + 1};
    return arrays;
}

QByteArray nestedXml(int depth)
{
    // `depth` nested empty arrays between the XML header and the closing plist tag.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
           + QByteArray("</array>").repeated(depth) + "</plist>";
}

// The data of one decoded item as (type, bytes) pairs, in archive order.
GeneratedItem itemEntries(const ArchivedReference &item)
{
    GeneratedItem entries;
    // EXPECT rather than ASSERT so the function still returns, and a wrong kind or missing
    // itemData yields an empty list that then fails the comparison.
    EXPECT_EQ(item->kind, ArchivedObject::Kind::item);
    if (!item->itemData)
        return entries;
    for (const auto &[key, value] : item->itemData->entries)
        entries.append({key->string, value->data});
    return entries;
}

} // namespace

TEST(PropertyList, refusesGraphsThatWouldExhaustTheParserWithoutCrashing)
{
    // Object 0 holds two references to object 1, which holds two to object
    // 2, and so on: a small file that expands to 2^60 nodes.
    std::vector<std::vector<quint32>> doubling(61);
    // Array 60 stays empty and ends every path.
    for (quint32 i = 0; i < 60; ++i)
        doubling[i] = {i + 1, i + 1};

    // An array holding `count` references to one data object of 1 MiB, which
    // libplist copies at each.
    const auto sharedData = [](quint32 count) {
        // With one array, the data is object 1, so every reference points at the same 1 MiB block.
        return handMadeBinaryList({std::vector<quint32>(count, 1)}, QByteArray(1 << 20, 'x'));
    };
    // The content limit in MiB, rounded down; a quarter of it stays within, one more than it goes
    // past.
    constexpr quint32 mebibytesAllowed = quint32(PropertyList::maximumContentBytes >> 20);

    const struct {
        const char *name;
        QByteArray bytes;
        bool parses;
    } cases[] = {
        {"nesting within the limit", handMadeBinaryList(chain(PropertyList::maximumDepth)), true},
        {"shared data within the content limit", sharedData(mebibytesAllowed / 4), true},
        {"shared data past the content limit", sharedData(mebibytesAllowed + 1), false},
                {"nesting past the limit", handMadeBinaryList(chain(PropertyList::maximumDepth + 1)), false},
        {"very deep nesting", handMadeBinaryList(chain(200000)), false},
        {"array holding itself", handMadeBinaryList({{0}}), false},
        {"cycle through two arrays", handMadeBinaryList({{1}, {0}}), false},
        {"exponential sharing", handMadeBinaryList(doubling), false},
        {"reference out of range", handMadeBinaryList({{1}}), false},
        {"trailer only", QByteArray("bplist00") + QByteArray(32, '\0'), false},
        {"XML within the limit", nestedXml(PropertyList::maximumDepth - 1), true},
        {"very deep XML", nestedXml(200000), false},
        {"end tags inside a comment do not count down",
         "<plist>" + QByteArray("<array>").repeated(100) + "<!--" + QByteArray("</array>").repeated(100) + "-->"
             + QByteArray("<array>").repeated(100),
         false},
        {"no property list", QByteArray("just some text"), false},
        {"empty", QByteArray(), false},
    };
    // Only whether parse returns a value is checked, not what it holds.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(PropertyList::parse(testCase.bytes).has_value(), testCase.parses);
    }
}

TEST(KeyedArchive, readsBinaryUidsAndXmlReferencesAlike)
{
    const QList<GeneratedItem> items{
        {{QStringLiteral("public.utf8-plain-text"), QByteArrayLiteral("hello")},
         {QStringLiteral("public.html"), QByteArrayLiteral("<b>hello</b>")}},
        {{QStringLiteral("public.png"), QByteArrayLiteral("\x89PNG\r\n\x1a\n")}},
    };
    const QByteArray xml = pasteArchive(items, true);
    // Confirms the XML form really writes references as "CF$UID" dictionaries, so the loop also
    // exercises that encoding.
    ASSERT_TRUE(xml.contains("CF$UID"));

    // The binary and the XML form must decode to the same items.
    for (const QByteArray &bytes : {pasteArchive(items), xml}) {
        const ArchivedReference root = KeyedArchive(bytes).rootObject(itemClass);
        ASSERT_TRUE(root);
        ASSERT_EQ(root->kind, ArchivedObject::Kind::array);
        ASSERT_EQ(root->elements.size(), 2);
        EXPECT_EQ(itemEntries(root->elements[0]), items[0]);
        EXPECT_EQ(itemEntries(root->elements[1]), items[1]);
    }
}

TEST(KeyedArchive, buildsOnlyTheAllowedShapesWhateverTheClassNames)
{
    ArchiveBuilder builder;
    // Nothing under an unknown class is read, not even a broken reference.
    const quint64 url = builder.instance(QStringLiteral("NSURL"), {{QStringLiteral("NS.relative"), 9999}});
    // An item under another class name is no item.
    const quint64 lookalike = builder.instance(QStringLiteral("Other.PasteboardItem"), {{QStringLiteral("data"), 0}});
    const quint64 number = builder.number(7);
    // Containers under their mutable class names.
    const quint64 list = builder.array({builder.string(QStringLiteral("x"))}, QStringLiteral("NSMutableArray"));
    // Reference 0 is "$null", which should decode to the null kind.
    builder.setRoot(builder.array({url, lookalike, number, list, 0}));

    const ArchivedReference root = KeyedArchive(builder.binary()).rootObject(itemClass);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->elements.size(), 5);
    EXPECT_EQ(root->elements[0]->kind, ArchivedObject::Kind::unsupported);
    EXPECT_EQ(root->elements[0]->className, QStringLiteral("NSURL"));
    EXPECT_EQ(root->elements[1]->kind, ArchivedObject::Kind::unsupported);
    // A bare number at this position is unsupported as well.
    EXPECT_EQ(root->elements[2]->kind, ArchivedObject::Kind::unsupported);
    EXPECT_EQ(root->elements[3]->kind, ArchivedObject::Kind::array);
    EXPECT_EQ(root->elements[3]->elements.front()->string, QStringLiteral("x"));
    EXPECT_EQ(root->elements[4]->kind, ArchivedObject::Kind::null);
}

TEST(KeyedArchive, decodesASharedObjectOnce)
{
    // Forty levels of arrays that each hold the next one twice: decoded as a
    // tree this would take 2^40 steps.
    ArchiveBuilder builder;
    quint64 inner = builder.string(QStringLiteral("leaf"));
    // Each level refers twice to the previous index, so only 40 arrays and one string are stored.
    for (int level = 0; level < 40; ++level)
        inner = builder.array({inner, inner});
    builder.setRoot(inner);

    const ArchivedReference root = KeyedArchive(builder.binary()).rootObject(itemClass);
    ASSERT_TRUE(root);
    // Both elements must be the same decoded reference rather than two copies.
    EXPECT_EQ(root->elements[0], root->elements[1]);
}

TEST(KeyedArchive, refusesBrokenObjectGraphsWithoutCrashing)
{
    using Kind = KeyedArchive::Error::Kind;
    const struct {
        const char *name;
        std::function<void(ArchiveBuilder &)> build;
        Kind error;
    } cases[] = {
        {"root reference out of range", [](ArchiveBuilder &b) { b.setRoot(500); }, Kind::referenceOutOfRange},
        {"element reference out of range",
         [](ArchiveBuilder &b) {
             // 4000000000 still fits the builder's index type but lies far beyond the few objects
             // written.
             b.setRoot(b.array({b.string(QStringLiteral("a")), 4000000000u}));
         },
         Kind::referenceOutOfRange},
        {"class reference out of range", [](ArchiveBuilder &b) { b.setRoot(b.array({b.instance(quint64(777), {})})); },
         Kind::referenceOutOfRange},
        {"array holding itself",
         [](ArchiveBuilder &b) {
             const quint64 array = b.reserveArray();
             // The array's only element is its own index.
             b.setArrayElements(array, {array});
             b.setRoot(array);
         },
         Kind::referenceCycle},
        {"item holding the array it is in",
         [](ArchiveBuilder &b) {
             const quint64 array = b.reserveArray();
             const quint64 key = b.string(QStringLiteral("public.utf8-plain-text"));
             const quint64 data = b.dictionary({{key, array}});
             // The cycle runs array → item → data dictionary → array.
             b.setArrayElements(
                 array, {b.instance(QStringLiteral("PasteCore.PasteboardItem"), {{QStringLiteral("data"), data}})});
             b.setRoot(array);
         },
         Kind::referenceCycle},
        {"nesting past the limit",
         [](ArchiveBuilder &b) {
             quint64 inner = b.string(QStringLiteral("deep"));
             // KeyedArchive::maximumDepth arrays wrapped around the string, so the string sits one
             // level below the last array.
             for (int level = 0; level < KeyedArchive::maximumDepth; ++level)
                 inner = b.array({inner});
             b.setRoot(inner);
         },
         Kind::nestedTooDeeply},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh builder per case keeps the objects of one case out of the next.
        ArchiveBuilder builder;
        testCase.build(builder);
        // Decoding must throw; a normal return is recorded as a failure, and a thrown error must
        // have the expected kind, with its message printed if it does not.
        try {
            KeyedArchive(builder.binary()).rootObject(itemClass);
            ADD_FAILURE() << "decoded";
        } catch (const KeyedArchive::Error &error) {
            EXPECT_EQ(error.kind(), testCase.error) << error.what();
        }
    }
}
