/*
 * Builds JSON text by appending tokens to one QString, with a stack of per-container flags
 * deciding where commas and, in indented layout, newlines go. Every value method first calls
 * beforeValue(), which writes the separator unless a key was just written. open() and close() push
 * and pop the stack. json() walks a QJsonValue through the same methods. finish() converts the
 * text to UTF-8, or reports failure when a non-finite number was written.
 */
#include "Core/JsonWriter.h"

#include "Core/CNumber.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace quorin {

namespace {

constexpr char16_t hexDigits[] = u"0123456789abcdef";

// Appends `text` as a quoted JSON string, copying each unescaped run as one slice rather than
// character by character. For "a/b" it copies "a", writes the escape \/, and the final flush
// copies "b".
void appendEscaped(QString &out, QStringView text)
{
    out += u'"';
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += text.sliced(runStart, end - runStart);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t *escape = nullptr;
        switch (c) {
        case u'"':
            escape = u"\\\"";
            break;
        case u'\\':
            escape = u"\\\\";
            break;
        case u'/':
            escape = u"\\/";
            break;
        case u'\b':
            escape = u"\\b";
            break;
        case u'\f':
            escape = u"\\f";
            break;
        case u'\n':
            escape = u"\\n";
            break;
        case u'\r':
            escape = u"\\r";
            break;
        case u'\t':
            escape = u"\\t";
            break;
        default:
            if (c >= 0x20)
                continue;
        }
        flush(i);
        runStart = i + 1;
        if (escape) {
            out += QStringView(escape);
        } else {
            const char16_t control[] = {u'\\', u'u', u'0', u'0', hexDigits[c >> 4], hexDigits[c & 0xf]};
            out += QStringView(control, 6);
        }
    }
    flush(text.size());
    out += u'"';
}

} // namespace

JsonWriter::JsonWriter(Layout layout) : m_layout(layout)
{}

void JsonWriter::newline()
{
    m_text += u'\n';
    // Two spaces per open container: a member of an object nested in an array is indented by four
    // spaces.
    m_text += QString(qsizetype(m_hasElements.size()) * 2, u' ');
}

void JsonWriter::beforeValue()
{
    // A value right after its key stays on the key's line with no comma, so the separator step is
    // skipped once.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // A top-level value is in no container and needs no separator.
    if (m_hasElements.empty())
        return;
    if (m_hasElements.back())
        m_text += u',';
    m_hasElements.back() = true;
    if (m_layout == Layout::indented)
        newline();
}

void JsonWriter::open(char bracket)
{
    beforeValue();
    m_text += QLatin1Char(bracket);
    m_hasElements.push_back(false);
}

void JsonWriter::close(char bracket)
{
    Q_ASSERT(!m_hasElements.empty() && !m_afterKey);
    const bool hadElements = m_hasElements.back();
    m_hasElements.pop_back();
    // An empty container closes on the same line, giving {} or [] with nothing inside.
    if (hadElements && m_layout == Layout::indented)
        newline();
    m_text += QLatin1Char(bracket);
}

void JsonWriter::beginObject()
{
    open('{');
}
void JsonWriter::endObject()
{
    close('}');
}
void JsonWriter::beginArray()
{
    open('[');
}
void JsonWriter::endArray()
{
    close(']');
}

void JsonWriter::key(QStringView name)
{
    Q_ASSERT(!m_hasElements.empty() && !m_afterKey);
    beforeValue();
    appendEscaped(m_text, name);
    m_text += m_layout == Layout::indented ? QStringView(u": ") : QStringView(u":");
    m_afterKey = true;
}

void JsonWriter::string(QStringView text)
{
    beforeValue();
    appendEscaped(m_text, text);
}

void JsonWriter::integer(qint64 value)
{
    beforeValue();
    m_text += QString::number(value);
}

void JsonWriter::number(double value)
{
    beforeValue();
    // beforeValue() has already run, so the comma and flag are in place even though nothing is
    // written. finish() then returns nothing for the whole document.
    if (!std::isfinite(value)) {
        m_failed = true;
        return;
    }
    m_text += formatDoubleShortest(value);
}

void JsonWriter::numberText(QStringView text)
{
    beforeValue();
    m_text += text;
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    m_text += value ? QStringView(u"true") : QStringView(u"false");
}

void JsonWriter::null()
{
    beforeValue();
    m_text += QStringView(u"null");
}

void JsonWriter::json(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        null();
        break;
    case QJsonValue::Bool:
        boolean(value.toBool());
        break;
    case QJsonValue::Double: {
        // QJsonDocument keeps integers that fit in 64 bits as integers.
        const QVariant variant = value.toVariant();
        // Through QVariant, a value held as an integer reports LongLong, so 3 is written as 3
        // rather than going through the double path.
        if (variant.typeId() == QMetaType::LongLong)
            integer(variant.toLongLong());
        else
            number(value.toDouble());
        break;
    }
    case QJsonValue::String:
        string(value.toString());
        break;
    case QJsonValue::Array: {
        beginArray();
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array)
            json(element);
        endArray();
        break;
    }
    case QJsonValue::Object: {
        beginObject();
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // Sorting here fixes the member order to UTF-16 code unit order, whatever order keys()
        // returns.
        std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
        });
        for (const QString &name : std::as_const(keys)) {
            key(name);
            json(object.value(name));
        }
        endObject();
        break;
    }
    }
}

// Rvalue-qualified so that finishing uses the writer up: it is called as
// std::move(writer).finish().
std::optional<QByteArray> JsonWriter::finish() &&
{
    Q_ASSERT(m_hasElements.empty() && !m_afterKey);
    if (m_failed)
        return std::nullopt;
    return m_text.toUtf8();
}

std::optional<QByteArray> writeJson(const QJsonValue &value, JsonWriter::Layout layout)
{
    JsonWriter writer(layout);
    writer.json(value);
    return std::move(writer).finish();
}

} // namespace quorin
