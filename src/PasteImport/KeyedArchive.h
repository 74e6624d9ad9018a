#pragma once

#include "PasteImport/PropertyList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>
#include <utility>

namespace quorin {

struct ArchivedObject;
using ArchivedReference = std::shared_ptr<const ArchivedObject>;

// One object of a keyed archive in one of the few shapes the reader builds.
// Nothing is ever instantiated from a class name: an object of any class
// other than these is `unsupported`, and nothing below it is read.
struct ArchivedObject {
    enum class Kind {
        null,        // the archive's nil
        string,      // NSString, NSMutableString, or a plain string
        data,        // NSData, NSMutableData, or plain data
        array,       // NSArray, NSMutableArray: `elements`
        dictionary,  // NSDictionary, NSMutableDictionary: `entries`
        item,        // the caller's item class: the object under its "data" key
        unsupported, // any other class (`className`), or a number, date or boolean
    };

    Kind kind = Kind::null;
    QString string;
    QByteArray data;
    QList<ArchivedReference> elements;
    QList<std::pair<ArchivedReference, ArchivedReference>> entries;
    ArchivedReference itemData;
    QString className;
};

// A keyed archive (the property list with "$archiver", "$objects" and
// "$top"), binary or XML. Object references are read both as binary UIDs and
// as the {"CF$UID": n} dictionaries that stand for them in XML.
//
// Decoding is bounded: every reference is checked against the object table,
// a reference back to an object that is still being decoded (a cycle) and
// nesting deeper than `maximumDepth` objects fail, and an object referenced
// several times is decoded once and shared.
class KeyedArchive {
public:
    static constexpr int maximumDepth = 64;

    class Error : public std::runtime_error {
    public:
        enum class Kind { notAKeyedArchive, referenceOutOfRange, referenceCycle, nestedTooDeeply, malformedObject };
        Error(Kind kind, const char *message) : std::runtime_error(message), m_kind(kind) {}
        Kind kind() const noexcept { return m_kind; }

    private:
        Kind m_kind;
    };

    // Throws Error (notAKeyedArchive) for bytes that are no property list or
    // lack the archive's top-level keys. Keeps nothing of `bytes`: the
    // archive holds a parsed copy.
    explicit KeyedArchive(QByteArrayView bytes);

    // The object under the root key ("root" of "$top"), or null when the
    // archive has none. Objects archived under `itemClassName` decode as
    // `item`. Throws Error for a malformed object graph.
    ArchivedReference rootObject(const QString &itemClassName) const;

private:
    PropertyList m_list;
    plist_t m_objects = nullptr;
    plist_t m_top = nullptr;
};

} // namespace quorin
