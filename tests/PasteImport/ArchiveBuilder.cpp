/*
 * Builds keyed-archive property lists in memory with libplist. The result is a dictionary with
 * "$version", "$archiver", "$top" and a flat "$objects" array. Every add appends one node to
 * "$objects" and returns its index, and containers and instances hold UID references to such
 * indices rather than nested nodes. Class descriptions are found by name and reused. setRoot
 * points "$top"/"root" at one index, and binary() or xml() copies libplist's output into a
 * QByteArray. pasteArchive runs these steps in order to wrap generated items in a root array.
 */
#include "ArchiveBuilder.h"

#include <plist/plist.h>

#include <cstdlib>

namespace quorin::testing {

ArchiveBuilder::ArchiveBuilder() : m_archive(plist_new_dict()), m_objects(plist_new_array())
{
    plist_dict_set_item(m_archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(m_archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(m_archive, "$top", plist_new_dict());
    // The dictionary takes over the array node, so m_objects keeps addressing the live "$objects",
    // and the destructor frees it through m_archive alone.
    plist_dict_set_item(m_archive, "$objects", m_objects);
    // "$null" goes first so that a reference to index 0 means null, and every later add returns 1
    // or more.
    append(plist_new_string("$null"));
}

ArchiveBuilder::~ArchiveBuilder()
{
    // Freeing the archive frees the whole tree, m_objects included; copying is deleted so that
    // only one builder ever frees it.
    plist_free(m_archive);
}

quint64 ArchiveBuilder::append(plist_t object)
{
    plist_array_append_item(m_objects, object);
    // The new node is last, so its index is the size minus one; the first add after construction
    // returns 1.
    return plist_array_get_size(m_objects) - 1;
}

plist_t ArchiveBuilder::reference(quint64 index) const
{
    return plist_new_uid(index);
}

quint64 ArchiveBuilder::string(const QString &text)
{
    return append(plist_new_string(text.toUtf8().constData()));
}

quint64 ArchiveBuilder::data(const QByteArray &bytes)
{
    return append(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
}

quint64 ArchiveBuilder::number(quint64 value)
{
    return append(plist_new_uint(value));
}

quint64 ArchiveBuilder::classNamed(const QString &name)
{
    // A linear scan over the dictionaries' "$classname" values, so asking twice for "NSArray"
    // yields the index created the first time.
    const uint32_t count = plist_array_get_size(m_objects);
    for (uint32_t i = 0; i < count; ++i) {
        const plist_t object = plist_array_get_item(m_objects, i);
        const plist_t existing =
            plist_get_node_type(object) == PLIST_DICT ? plist_dict_get_item(object, "$classname") : nullptr;
        if (existing && plist_string_val_compare(existing, name.toUtf8().constData()) == 0)
            return i;
    }
    // "$classes" lists the name first and then NSObject.
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "$classname", plist_new_string(name.toUtf8().constData()));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string(name.toUtf8().constData()));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(description, "$classes", classes);
    return append(description);
}

quint64 ArchiveBuilder::array(const QList<quint64> &elements, const QString &className)
{
    // reserveArray gives the node an NSArray class, which the next lines replace with className,
    // so an "NSArray" description may still be appended even when it is unused.
    const quint64 index = reserveArray();
    setArrayElements(index, elements);
    plist_dict_set_item(plist_array_get_item(m_objects, uint32_t(index)), "$class", reference(classNamed(className)));
    return index;
}

quint64 ArchiveBuilder::reserveArray()
{
    plist_t object = plist_new_dict();
    plist_dict_set_item(object, "NS.objects", plist_new_array());
    // The array is appended before its class is looked up, so a new class description lands after
    // it in "$objects".
    const quint64 index = append(object);
    plist_dict_set_item(object, "$class", reference(classNamed(QStringLiteral("NSArray"))));
    return index;
}

void ArchiveBuilder::setArrayElements(quint64 array, const QList<quint64> &elements)
{
    // The element indices are not checked against "$objects", so out-of-range and self references
    // can be written; the whole "NS.objects" array is replaced.
    plist_t references = plist_new_array();
    for (const quint64 element : elements)
        plist_array_append_item(references, reference(element));
    plist_dict_set_item(plist_array_get_item(m_objects, uint32_t(array)), "NS.objects", references);
}

quint64 ArchiveBuilder::dictionary(const QList<std::pair<quint64, quint64>> &entries, const QString &className)
{
    plist_t keys = plist_new_array();
    plist_t values = plist_new_array();
    // Keys and values go into two parallel arrays in entry order, so equal keys are kept as
    // separate entries.
    for (const auto &[key, value] : entries) {
        plist_array_append_item(keys, reference(key));
        plist_array_append_item(values, reference(value));
    }
    plist_t object = plist_new_dict();
    plist_dict_set_item(object, "NS.keys", keys);
    plist_dict_set_item(object, "NS.objects", values);
    plist_dict_set_item(object, "$class", reference(classNamed(className)));
    return append(object);
}

quint64 ArchiveBuilder::instance(const QString &className, const QList<std::pair<QString, quint64>> &members)
{
    return instance(classNamed(className), members);
}

quint64 ArchiveBuilder::instance(quint64 classIndex, const QList<std::pair<QString, quint64>> &members)
{
    plist_t object = plist_new_dict();
    // Members with the same name overwrite one another, and the last one wins.
    for (const auto &[key, value] : members)
        plist_dict_set_item(object, key.toUtf8().constData(), reference(value));
    // classIndex is stored unchecked, so it may point past "$objects" or at a non-class object.
    plist_dict_set_item(object, "$class", reference(classIndex));
    return append(object);
}

quint64 ArchiveBuilder::pasteItem(const GeneratedItem &item)
{
    QList<std::pair<quint64, quint64>> entries;
    // Each type string and its bytes become separate objects appended before the dictionary that
    // references them.
    for (const auto &[type, bytes] : item)
        entries.append({string(type), data(bytes)});
    return instance(QStringLiteral("PasteCore.PasteboardItem"), {{QStringLiteral("data"), dictionary(entries)}});
}

void ArchiveBuilder::setRoot(quint64 object)
{
    // A later call replaces the earlier root reference.
    plist_dict_set_item(plist_dict_get_item(m_archive, "$top"), "root", reference(object));
}

namespace {

// Shared by binary() and xml(): the libplist writer allocates the buffer, which is copied here and
// then released with free.
QByteArray serialized(plist_t archive, void (*write)(plist_t, char **, uint32_t *))
{
    char *bytes = nullptr;
    uint32_t length = 0;
    write(archive, &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    std::free(bytes);
    return result;
}

} // namespace

QByteArray ArchiveBuilder::binary() const
{
    return serialized(m_archive, plist_to_bin);
}

QByteArray ArchiveBuilder::xml() const
{
    return serialized(m_archive, plist_to_xml);
}

QByteArray pasteArchive(const QList<GeneratedItem> &items, bool asXml)
{
    // A local builder, so the archive is freed once the bytes are returned.
    ArchiveBuilder builder;
    QList<quint64> elements;
    for (const GeneratedItem &item : items)
        elements.append(builder.pasteItem(item));
    // The root is a plain NSArray of the item instances, in the order of `items`.
    builder.setRoot(builder.array(elements));
    return asXml ? builder.xml() : builder.binary();
}

} // namespace quorin::testing
