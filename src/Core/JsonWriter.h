#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace quorin {

// Writes JSON text in a form we fix ourselves, where QJsonDocument's own form
// would not do: members in the order they are written (or sorted by key when a
// QJsonValue is written whole), "/" escaped as "\/", integers kept apart from
// doubles. Output is UTF-8.
//
//     JsonWriter writer;
//     writer.beginObject();
//     writer.key(u"base");
//     writer.string(u"EUR");
//     writer.endObject();
//     const std::optional<QByteArray> text = std::move(writer).finish();
//
// Calls must form one well-nested value; the writer asserts that in debug builds.
class JsonWriter {
public:
    enum class Layout {
        compact,  // no whitespace between tokens
        indented, // one member or element per line, two spaces per level, "key": value
    };

    explicit JsonWriter(Layout layout = Layout::compact);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member; only inside an object, before each value.
    void key(QStringView name);

    void string(QStringView text);
    void integer(qint64 value);
    // A non-finite value has no JSON form: the document fails (see finish()).
    void number(double value);
    // A number written as given: `text` must be a JSON number (the caller
    // read it as one), kept as it is so that no digit is lost.
    void numberText(QStringView text);
    void boolean(bool value);
    void null();
    // A whole value; the members of every object are written sorted by key
    // (UTF-16 code unit order). Integers that QJsonDocument read as integers
    // are written as integers.
    void json(const QJsonValue &value);

    // The document, or nothing when a value could not be written.
    std::optional<QByteArray> finish() &&;

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newline();

    Layout m_layout;
    QString m_text;
    // One entry per open container: whether it has an element yet.
    std::vector<bool> m_hasElements;
    bool m_afterKey = false;
    bool m_failed = false;
};

// `value` as one JSON text (members of objects sorted by key), or nothing when
// it holds a number that JSON cannot express.
std::optional<QByteArray> writeJson(const QJsonValue &value, JsonWriter::Layout layout = JsonWriter::Layout::compact);

} // namespace quorin
