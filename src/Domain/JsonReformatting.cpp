/*
 * Reformats JSON text in the requested layout, or gives nothing when the text is not strict JSON.
 * reformatJson first scans the bracket depth without recursion, so the recursive JsonReader that
 * follows cannot run too deep. The reader builds a JsonNode tree that keeps numbers as their
 * written text. write then feeds that tree to JsonWriter, sorting object members by key and
 * keeping only the last of any repeated key. Any step that fails, including the writer's finish,
 * makes the result nullopt.
 */
#include "Domain/JsonReformatting.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorin {

namespace {

// Whether brackets outside strings nest deeper than `limit`. Invalid text may
// pass; the parser refuses it afterwards.
bool nestsDeeperThan(QStringView text, int limit)
{
    // Stray closers can drive the depth negative on invalid text; only openers are checked against
    // the limit.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (inString) {
            // Skipping the unit after a backslash keeps an escaped quote, as in "a\"[", from
            // ending the string, so the bracket inside it is not counted.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
            continue;
        }
        switch (c) {
        case u'"':
            inString = true;
            break;
        case u'[':
        case u'{':
            // The count is incremented before the test, so with a limit of 2 the third "[" in
            // "[[[" gives depth 3 and the text is refused.
            if (++depth > limit)
                return true;
            break;
        case u']':
        case u'}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

// One JSON value as read, numbers kept as written.
struct JsonNode {
    // Only the fields that belong to the kind are filled in; the rest keep their defaults.
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool truth = false;
    // The string's value, or the number's text.
    QString text;
    std::vector<JsonNode> elements;
    // Members are kept in source order, duplicates included, until write sorts them and drops
    // duplicates.
    std::vector<std::pair<QString, JsonNode>> members;
};

// A strict reader of JSON text (RFC 8259) over UTF-16. Nesting is checked
// beforehand, so the recursion is bounded.
class JsonReader {
public:
    explicit JsonReader(QStringView text) : m_text(text) {}

    // Trailing JSON white space is allowed, but anything else after the value fails: "1 2" stops
    // at position 2, not at the end.
    std::optional<JsonNode> document()
    {
        std::optional<JsonNode> node = value();
        skipSpace();
        if (!node || m_position != m_text.size())
            return std::nullopt;
        return node;
    }

private:
    bool atEnd() const { return m_position >= m_text.size(); }
    // Past the end, peek gives '\0', which no branch accepts. Truncated input therefore fails at
    // whichever check looks next.
    char16_t peek() const { return atEnd() ? u'\0' : m_text[m_position].unicode(); }

    void skipSpace()
    {
        while (!atEnd()) {
            const char16_t c = peek();
            // Only JSON's four white-space characters are skipped; a no-break space or other
            // Unicode space is an error.
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++m_position;
        }
    }

    // A case-sensitive prefix match: "True" fails. "trueX" passes here, but the caller then fails
    // on the 'X'.
    bool literal(QStringView word)
    {
        if (!m_text.sliced(m_position).startsWith(word))
            return false;
        m_position += word.size();
        return true;
    }

    std::optional<JsonNode> value()
    {
        skipSpace();
        JsonNode node;
        // Anything that is not an opener, a quote or a literal's first letter goes to number(),
        // which also rejects end of input and stray characters.
        switch (peek()) {
        case u'{':
            return object();
        case u'[':
            return array();
        case u'"': {
            std::optional<QString> text = string();
            if (!text)
                return std::nullopt;
            node.kind = JsonNode::Kind::string;
            node.text = std::move(*text);
            return node;
        }
        case u't':
        case u'f':
            node.kind = JsonNode::Kind::boolean;
            node.truth = peek() == u't';
            if (!literal(node.truth ? u"true" : u"false"))
                return std::nullopt;
            return node;
        case u'n':
            if (!literal(u"null"))
                return std::nullopt;
            return node;
        default:
            return number();
        }
    }

    bool digits()
    {
        const qsizetype start = m_position;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9')
            ++m_position;
        return m_position > start;
    }

    // Follows the JSON number grammar: an optional minus, then 0 or a digit run, then an optional
    // fraction and exponent. "+1", ".5", "1." and "1e" all fail.
    std::optional<JsonNode> number()
    {
        const qsizetype start = m_position;
        if (peek() == u'-')
            ++m_position;
        // After a leading 0 no further digit is read, so "01" yields "0" and the caller then fails
        // on the leftover "1".
        if (peek() == u'0')
            ++m_position;
        else if (!digits())
            return std::nullopt;
        if (peek() == u'.') {
            ++m_position;
            if (!digits())
                return std::nullopt;
        }
        if (peek() == u'e' || peek() == u'E') {
            ++m_position;
            if (peek() == u'+' || peek() == u'-')
                ++m_position;
            if (!digits())
                return std::nullopt;
        }
        JsonNode node;
        node.kind = JsonNode::Kind::number;
        // The number is kept verbatim, so "1.50" or "1E2" is written back as typed, with no
        // rounding through a double.
        node.text = m_text.sliced(start, m_position - start).toString();
        return node;
    }

    std::optional<char16_t> hexUnit()
    {
        // Fewer than four units left means the escape is cut short.
        if (m_text.size() - m_position < 4)
            return std::nullopt;
        char16_t unit = 0;
        for (qsizetype end = m_position + 4; m_position < end; ++m_position) {
            const char16_t c = peek();
            const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                              : c >= u'a' && c <= u'f' ? c - u'a' + 10
                              : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                       : -1;
            if (digit < 0)
                return std::nullopt;
            // Accumulates four hexadecimal digits into one UTF-16 unit, so "00e9" becomes 0xE9. A
            // surrogate pair written as two escapes rejoins, since each escape is appended as one
            // unit.
            unit = char16_t(unit * 16 + digit);
        }
        return unit;
    }

    std::optional<QString> string()
    {
        ++m_position; // the opening quote
        QString text;
        while (!atEnd()) {
            const char16_t c = peek();
            ++m_position;
            if (c == u'"')
                return text;
            // Raw control characters below 0x20, a literal tab among them, must be escaped in JSON
            // strings.
            if (c < 0x20)
                return std::nullopt;
            if (c != u'\\') {
                text += QChar(c);
                continue;
            }
            // A backslash at the very end reads as '\0', which is neither 'u' nor in the escape
            // table, so the string fails.
            const char16_t escape = peek();
            ++m_position;
            if (escape == u'u') {
                const std::optional<char16_t> unit = hexUnit();
                if (!unit)
                    return std::nullopt;
                text += QChar(*unit);
                continue;
            }
            static constexpr std::pair<char16_t, char16_t> escapes[] = {
                {u'"', u'"'},  {u'\\', u'\\'}, {u'/', u'/'},  {u'b', u'\b'},
                {u'f', u'\f'}, {u'n', u'\n'},  {u'r', u'\r'}, {u't', u'\t'},
            };
            const auto *found = std::find_if(std::begin(escapes), std::end(escapes),
                                             [escape](const auto &entry) { return entry.first == escape; });
            if (found == std::end(escapes))
                return std::nullopt;
            text += QChar(found->second);
        }
        return std::nullopt;
    }

    std::optional<JsonNode> array()
    {
        ++m_position; // [
        JsonNode node;
        node.kind = JsonNode::Kind::array;
        skipSpace();
        // An empty array, "[ ]", returns here. A trailing comma, as in "[1,]", sends the ']' to
        // value() and fails.
        if (peek() == u']') {
            ++m_position;
            return node;
        }
        for (;;) {
            std::optional<JsonNode> element = value();
            if (!element)
                return std::nullopt;
            node.elements.push_back(std::move(*element));
            skipSpace();
            const char16_t next = peek();
            // The separator is consumed before it is tested; on anything but ']' or ',' the parse
            // fails anyway.
            ++m_position;
            if (next == u']')
                return node;
            if (next != u',')
                return std::nullopt;
        }
    }

    std::optional<JsonNode> object()
    {
        ++m_position; // {
        JsonNode node;
        node.kind = JsonNode::Kind::object;
        skipSpace();
        if (peek() == u'}') {
            ++m_position;
            return node;
        }
        for (;;) {
            skipSpace();
            // Object keys must be strings, so "{a:1}" fails here.
            if (peek() != u'"')
                return std::nullopt;
            std::optional<QString> name = string();
            if (!name)
                return std::nullopt;
            skipSpace();
            if (peek() != u':')
                return std::nullopt;
            ++m_position;
            std::optional<JsonNode> member = value();
            if (!member)
                return std::nullopt;
            node.members.emplace_back(std::move(*name), std::move(*member));
            skipSpace();
            const char16_t next = peek();
            ++m_position;
            if (next == u'}')
                return node;
            if (next != u',')
                return std::nullopt;
        }
    }

    QStringView m_text;
    qsizetype m_position = 0;
};

// Takes the node by non-const reference because object members are sorted in place.
void write(JsonWriter &writer, JsonNode &node)
{
    switch (node.kind) {
    case JsonNode::Kind::null:
        writer.null();
        break;
    case JsonNode::Kind::boolean:
        writer.boolean(node.truth);
        break;
    case JsonNode::Kind::number:
        writer.numberText(node.text);
        break;
    case JsonNode::Kind::string:
        writer.string(node.text);
        break;
    case JsonNode::Kind::array:
        writer.beginArray();
        for (JsonNode &element : node.elements)
            write(writer, element);
        writer.endArray();
        break;
    case JsonNode::Kind::object: {
        // Members sorted by key; of a key given twice, the last one stands.
        std::stable_sort(node.members.begin(), node.members.end(), [](const auto &a, const auto &b) {
            return QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive) < 0;
        });
        writer.beginObject();
        for (auto member = node.members.begin(); member != node.members.end(); ++member) {
            const auto next = std::next(member);
            // Each member of a run of equal keys is skipped except the last, so the example above
            // writes a:2 and b:3. Keys must match exactly, unit for unit, to count as the same.
            if (next != node.members.end() && next->first == member->first)
                continue;
            writer.key(member->first);
            write(writer, member->second);
        }
        writer.endObject();
        break;
    }
    }
}

} // namespace

std::optional<QString> reformatJson(QStringView text, JsonWriter::Layout layout)
{
    // The depth is checked before any recursive parsing, bounding the recursion by
    // maximumJsonNesting.
    if (nestsDeeperThan(text, maximumJsonNesting))
        return std::nullopt;
    std::optional<JsonNode> document = JsonReader(text).document();
    if (!document)
        return std::nullopt;
    JsonWriter writer(layout);
    write(writer, *document);
    // finish consumes the writer and may report failure, which also gives nullopt. Its UTF-8 bytes
    // are decoded back into a QString.
    const std::optional<QByteArray> written = std::move(writer).finish();
    if (!written)
        return std::nullopt;
    return QString::fromUtf8(*written);
}

} // namespace quorin
