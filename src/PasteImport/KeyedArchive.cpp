/*
 * Parses bytes as a property list, checks that it is a keyed archive, and turns the object under
 * "$top"/"root" into a tree of ArchivedObject. The constructor only validates the top level and
 * keeps pointers into the parsed list. rootObject() makes a fresh Decoder, so nothing decoded is
 * shared between calls. The Decoder follows references through "$objects", reusing each finished
 * object, and fails on out-of-range indices, cycles and excess depth.
 */
#include "PasteImport/KeyedArchive.h"

#include <plist/plist.h>

#include <optional>
#include <vector>

namespace quorin {

namespace {

using Error = KeyedArchive::Error;

PropertyList parseList(QByteArrayView bytes)
{
    // A parse failure is reported as notAKeyedArchive, the same kind as a missing top-level key.
    std::optional<PropertyList> list = PropertyList::parse(bytes);
    if (!list)
        throw Error(Error::Kind::notAKeyedArchive, "not a property list");
    return std::move(*list);
}

bool isString(plist_t node, const char *text)
{
    // A null node or a node of any other type compares as not equal, so a missing "$archiver"
    // needs no separate check.
    return node && plist_get_node_type(node) == PLIST_STRING && plist_string_val_compare(node, text) == 0;
}

QString stringValue(plist_t node)
{
    uint64_t length = 0;
    // The length is used rather than relying on a terminating zero.
    const char *utf8 = plist_get_string_ptr(node, &length);
    return QString::fromUtf8(utf8, qsizetype(length));
}

QByteArray dataValue(plist_t node)
{
    uint64_t length = 0;
    const char *bytes = plist_get_data_ptr(node, &length);
    return QByteArray(bytes, qsizetype(length));
}

// An object reference: a UID node, or {"CF$UID": n} as XML writes one.
std::optional<quint64> referenceValue(plist_t node)
{
    if (!node)
        return std::nullopt;
    uint64_t value = 0;
    switch (plist_get_node_type(node)) {
    case PLIST_UID:
        plist_get_uid_val(node, &value);
        return value;
    case PLIST_DICT:
        // Only a dictionary with exactly one entry counts: {"CF$UID": 3} gives 3, but {"CF$UID":
        // 3, "x": 1} is no reference.
        if (plist_dict_get_size(node) == 1) {
            const plist_t number = plist_dict_get_item(node, "CF$UID");
            if (number && plist_get_node_type(number) == PLIST_UINT) {
                plist_get_uint_val(number, &value);
                return value;
            }
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Decodes objects of one archive; remembers finished objects so that each is
// decoded once, and the open ones to find cycles.
class Decoder {
public:
    // Both vectors are sized to the object table, so any index below m_count can be used in them
    // directly. m_itemClassName is held by reference, so the caller's string must outlive the
    // decoder.
    Decoder(plist_t objects, const QString &itemClassName)
        : m_objects(objects)
        , m_itemClassName(itemClassName)
        , m_count(plist_array_get_size(objects))
        , m_finished(m_count)
        , m_open(m_count, false)
    {}

    ArchivedReference decode(plist_t referenceNode, int depth)
    {
        const std::optional<quint64> reference = referenceValue(referenceNode);
        if (!reference)
            throw Error(Error::Kind::malformedObject, "expected an object reference");
        return decodeObject(*reference, depth);
    }

private:
    // The range check runs before the cache lookup, so the vectors are never indexed out of
    // bounds. A finished object is returned before the depth check, so a shared object reached
    // again at a deeper level is reused instead of failing.
    ArchivedReference decodeObject(quint64 index, int depth)
    {
        if (index >= m_count)
            throw Error(Error::Kind::referenceOutOfRange, "object reference out of range");
        if (m_finished[index])
            return m_finished[index];
        if (m_open[index])
            throw Error(Error::Kind::referenceCycle, "object graph has a cycle");
        // The root is decoded at depth 1 and each nested member adds 1, so an object at depth 65
        // fails.
        if (depth > KeyedArchive::maximumDepth)
            throw Error(Error::Kind::nestedTooDeeply, "objects nested too deeply");

        // The object is marked open before its members are decoded, so a reference back to it from
        // inside throws referenceCycle. If fill throws, the flag stays set, but the error leaves
        // the whole decode anyway.
        m_open[index] = true;
        auto object = std::make_shared<ArchivedObject>();
        // Object 0 keeps the default Kind::null.
        if (index != 0) // object 0 is the archive's "$null"
            fill(*object, plist_array_get_item(m_objects, uint32_t(index)), depth);
        m_open[index] = false;
        m_finished[index] = object;
        return object;
    }

    void fill(ArchivedObject &object, plist_t node, int depth)
    {
        // Strings and data stored directly in the table need no class. Numbers, booleans, dates
        // and other node types become unsupported.
        switch (plist_get_node_type(node)) {
        case PLIST_STRING:
            object.kind = ArchivedObject::Kind::string;
            object.string = stringValue(node);
            return;
        case PLIST_DATA:
            object.kind = ArchivedObject::Kind::data;
            object.data = dataValue(node);
            return;
        case PLIST_DICT:
            fillInstance(object, node, depth);
            return;
        default:
            object.kind = ArchivedObject::Kind::unsupported;
            return;
        }
    }

    QString className(plist_t instance)
    {
        // "$class" is itself a reference into the object table, which points to a description
        // dictionary carrying "$classname".
        const std::optional<quint64> classIndex = referenceValue(plist_dict_get_item(instance, "$class"));
        if (!classIndex)
            throw Error(Error::Kind::malformedObject, "object without a class");
        if (*classIndex >= m_count)
            throw Error(Error::Kind::referenceOutOfRange, "object reference out of range");
        const plist_t description = plist_array_get_item(m_objects, uint32_t(*classIndex));
        const plist_t name =
            plist_get_node_type(description) == PLIST_DICT ? plist_dict_get_item(description, "$classname") : nullptr;
        if (!name || plist_get_node_type(name) != PLIST_STRING)
            throw Error(Error::Kind::malformedObject, "class without a name");
        return stringValue(name);
    }

    plist_t member(plist_t instance, const char *key, plist_type type)
    {
        // A missing key and a key of the wrong node type both throw malformedObject.
        const plist_t node = plist_dict_get_item(instance, key);
        if (!node || plist_get_node_type(node) != type)
            throw Error(Error::Kind::malformedObject, "object member missing or of another type");
        return node;
    }

    void fillInstance(ArchivedObject &object, plist_t instance, int depth)
    {
        const QString name = className(instance);
        if (name == u"NSString" || name == u"NSMutableString") {
            object.kind = ArchivedObject::Kind::string;
            object.string = stringValue(member(instance, "NS.string", PLIST_STRING));
        } else if (name == u"NSData" || name == u"NSMutableData") {
            object.kind = ArchivedObject::Kind::data;
            object.data = dataValue(member(instance, "NS.data", PLIST_DATA));
        } else if (name == u"NSArray" || name == u"NSMutableArray") {
            object.kind = ArchivedObject::Kind::array;
            const plist_t references = member(instance, "NS.objects", PLIST_ARRAY);
            const uint32_t count = plist_array_get_size(references);
            object.elements.reserve(count);
            for (uint32_t i = 0; i < count; ++i)
                object.elements.append(decode(plist_array_get_item(references, i), depth + 1));
        } else if (name == u"NSDictionary" || name == u"NSMutableDictionary") {
            object.kind = ArchivedObject::Kind::dictionary;
            const plist_t keys = member(instance, "NS.keys", PLIST_ARRAY);
            const plist_t values = member(instance, "NS.objects", PLIST_ARRAY);
            // Keys and values are matched by position, so their counts must be equal.
            const uint32_t count = plist_array_get_size(keys);
            if (plist_array_get_size(values) != count)
                throw Error(Error::Kind::malformedObject, "dictionary keys and values differ in number");
            object.entries.reserve(count);
            for (uint32_t i = 0; i < count; ++i)
                object.entries.append({decode(plist_array_get_item(keys, i), depth + 1),
                                       decode(plist_array_get_item(values, i), depth + 1)});
        } else if (name == m_itemClassName) {
            object.kind = ArchivedObject::Kind::item;
            const plist_t data = plist_dict_get_item(instance, "data");
            // A missing "data" key yields a new null object instead of nullptr, so itemData is
            // never null.
            object.itemData = data ? decode(data, depth + 1) : std::make_shared<const ArchivedObject>();
        } else {
            // Nothing below an unsupported object is decoded, so references under it are never
            // checked.
            object.kind = ArchivedObject::Kind::unsupported;
            object.className = name;
        }
    }

    plist_t m_objects;
    const QString &m_itemClassName;
    quint64 m_count;
    std::vector<ArchivedReference> m_finished;
    std::vector<bool> m_open;
};

} // namespace

KeyedArchive::KeyedArchive(QByteArrayView bytes) : m_list(parseList(bytes))
{
    const plist_t root = m_list.root();
    if (plist_get_node_type(root) != PLIST_DICT || !isString(plist_dict_get_item(root, "$archiver"), "NSKeyedArchiver"))
        throw Error(Error::Kind::notAKeyedArchive, "no keyed archiver");
    // m_objects and m_top point into m_list, which owns them and lives as long as the archive.
    m_objects = plist_dict_get_item(root, "$objects");
    m_top = plist_dict_get_item(root, "$top");
    if (!m_objects || plist_get_node_type(m_objects) != PLIST_ARRAY || !m_top
        || plist_get_node_type(m_top) != PLIST_DICT)
        throw Error(Error::Kind::notAKeyedArchive, "no object table or top object");
}

ArchivedReference KeyedArchive::rootObject(const QString &itemClassName) const
{
    const plist_t root = plist_dict_get_item(m_top, "root");
    // An archive with no "root" key yields a null reference rather than an error.
    if (!root)
        return nullptr;
    Decoder decoder(m_objects, itemClassName);
    return decoder.decode(root, 1);
}

} // namespace quorin
