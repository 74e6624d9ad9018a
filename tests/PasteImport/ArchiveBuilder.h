#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

typedef void *plist_t;

namespace quorin::testing {

// One generated pasteboard item: type identifier -> bytes, in order.
using GeneratedItem = QList<std::pair<QString, QByteArray>>;

// Builds keyed archives from scratch with libplist, object by object, so that
// tests can write both well-formed archives and broken ones (references out
// of range, cycles, deep nesting, odd classes). Every add returns the new
// object's index in "$objects"; index 0 is "$null".
class ArchiveBuilder {
public:
    ArchiveBuilder();
    ~ArchiveBuilder();
    ArchiveBuilder(const ArchiveBuilder &) = delete;
    ArchiveBuilder &operator=(const ArchiveBuilder &) = delete;

    quint64 string(const QString &text);
    quint64 data(const QByteArray &bytes);
    quint64 number(quint64 value);
    // A class description ("$classname", "$classes"), shared by name.
    quint64 classNamed(const QString &name);
    quint64 array(const QList<quint64> &elements, const QString &className = QStringLiteral("NSArray"));
    quint64 dictionary(const QList<std::pair<quint64, quint64>> &entries,
                       const QString &className = QStringLiteral("NSDictionary"));
    // An instance of `className` whose members are object references.
    quint64 instance(const QString &className, const QList<std::pair<QString, quint64>> &members);
    // The same with the class given by its object index, which may be wrong.
    quint64 instance(quint64 classIndex, const QList<std::pair<QString, quint64>> &members);
    // An array whose objects are set later (to make cycles).
    quint64 reserveArray();
    void setArrayElements(quint64 array, const QList<quint64> &elements);

    // The other application's item: {"data": {type: bytes, ...}}.
    quint64 pasteItem(const GeneratedItem &item);

    void setRoot(quint64 object);

    QByteArray binary() const;
    // XML writes every reference as {"CF$UID": n}.
    QByteArray xml() const;

private:
    quint64 append(plist_t object);
    plist_t reference(quint64 index) const;

    plist_t m_archive;
    plist_t m_objects;
};

// An archive whose root array holds `items` as the other application's items.
QByteArray pasteArchive(const QList<GeneratedItem> &items, bool asXml = false);

} // namespace quorin::testing
