#include "PasteImport/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorin {

namespace {

constexpr std::string_view binaryMagic{"bplist00"};

// The object graph of a binary property list, read straight from its bytes:
// the trailer, the offset table and, for each container, its references.
// Only what decides the shape of the tree is read; libplist checks the rest.
class BinaryGraph {
public:
    explicit BinaryGraph(QByteArrayView bytes)
        : m_data(reinterpret_cast<const unsigned char *>(bytes.constData()))
        , m_size(quint64(bytes.size()))
    {}

    // Whether the tree libplist would build from the top object is within
    // the limits.
    bool isWithinLimits();

private:
    struct Container {
        quint64 referencesStart = 0;
        quint64 referenceCount = 0;
    };
    // What the tree libplist builds from one object holds.
    struct Size {
        qint64 nodeCount = 1;
        qint64 contentBytes = 0; // of strings and data

        Size &operator+=(const Size &other)
        {
            nodeCount += other.nodeCount;
            contentBytes += other.contentBytes;
            return *this;
        }
        bool isWithinLimits() const
        {
            return nodeCount <= PropertyList::maximumNodeCount && contentBytes <= PropertyList::maximumContentBytes;
        }
    };
    struct Frame {
        Container container;
        quint64 object = 0;
        quint64 nextReference = 0;
        int height = 1; // of the subtree seen so far
        Size size;      // of the subtree seen so far
    };
    struct Finished {
        int height;
        Size size;
    };

    bool readTrailer();
    quint64 readNumber(quint64 position, int width) const;
    // The object's offset, or nothing when it lies outside the object area.
    std::optional<quint64> offsetOf(quint64 object) const;
    // False for a malformed object; `container` stays unset for a leaf,
    // whose content bytes (as libplist holds them) go to `leafBytes`.
    bool inspect(quint64 object, std::optional<Container> &container, qint64 &leafBytes) const;
    std::optional<quint64> reference(const Container &container, quint64 index) const;

    const unsigned char *m_data;
    quint64 m_size;
    int m_offsetWidth = 0;
    int m_referenceWidth = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_offsetTable = 0;
};

bool BinaryGraph::readTrailer()
{
    constexpr quint64 trailerSize = 32;
    if (m_size < binaryMagic.size() + trailerSize)
        return false;
    const quint64 trailer = m_size - trailerSize;
    m_offsetWidth = m_data[trailer + 6];
    m_referenceWidth = m_data[trailer + 7];
    if (m_offsetWidth < 1 || m_offsetWidth > 8 || m_referenceWidth < 1 || m_referenceWidth > 8)
        return false;
    m_objectCount = readNumber(trailer + 8, 8);
    m_topObject = readNumber(trailer + 16, 8);
    m_offsetTable = readNumber(trailer + 24, 8);
    if (m_objectCount == 0 || m_topObject >= m_objectCount)
        return false;
    if (m_offsetTable < binaryMagic.size() || m_offsetTable > trailer)
        return false;
    return m_objectCount <= (trailer - m_offsetTable) / quint64(m_offsetWidth);
}

quint64 BinaryGraph::readNumber(quint64 position, int width) const
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | m_data[position + quint64(i)];
    return value;
}

std::optional<quint64> BinaryGraph::offsetOf(quint64 object) const
{
    const quint64 offset = readNumber(m_offsetTable + object * quint64(m_offsetWidth), m_offsetWidth);
    if (offset < binaryMagic.size() || offset >= m_offsetTable)
        return std::nullopt;
    return offset;
}

bool BinaryGraph::inspect(quint64 object, std::optional<Container> &container, qint64 &leafBytes) const
{
    leafBytes = 0;
    const std::optional<quint64> offset = offsetOf(object);
    if (!offset)
        return false;
    const unsigned char marker = m_data[*offset];
    const int type = marker >> 4;
    // Data (4), ASCII (5) and UTF-16 strings (6) hold content; arrays,
    // ordered sets, sets and dictionaries (0xA to 0xD) hold references.
    const bool content = type >= 0x4 && type <= 0x6;
    if (!content && (type < 0xA || type > 0xD))
        return true;
    quint64 count = marker & 0x0F;
    quint64 position = *offset + 1;
    if (count == 0x0F) {
        if (position >= m_offsetTable)
            return false;
        const unsigned char countMarker = m_data[position];
        if ((countMarker & 0xF0) != 0x10 || (countMarker & 0x0F) > 3)
            return false;
        const int width = 1 << (countMarker & 0x0F);
        if (position + 1 + quint64(width) > m_offsetTable)
            return false;
        count = readNumber(position + 1, width);
        position += 1 + quint64(width);
    }
    if (content) {
        // A UTF-16 unit becomes up to three bytes of UTF-8. A count beyond
        // the file is libplist's to refuse; it is capped so that it adds up.
        const quint64 bytes = type == 0x6 ? std::min(count, m_size) * 3 : std::min(count, m_size);
        leafBytes = qint64(bytes);
        return true;
    }
    const quint64 perEntry = type == 0xD ? 2 : 1;
    if (count > (m_offsetTable - position) / quint64(m_referenceWidth) / perEntry)
        return false;
    container = Container{position, count * perEntry};
    return true;
}

std::optional<quint64> BinaryGraph::reference(const Container &container, quint64 index) const
{
    const quint64 target = readNumber(container.referencesStart + index * quint64(m_referenceWidth), m_referenceWidth);
    if (target >= m_objectCount)
        return std::nullopt;
    return target;
}

bool BinaryGraph::isWithinLimits()
{
    if (!readTrailer())
        return false;

    std::optional<Container> top;
    qint64 topBytes = 0;
    if (!inspect(m_topObject, top, topBytes))
        return false;
    if (!top)
        return true;

    // Depth-first, without recursion; finished containers are remembered so
    // that shared subtrees are measured once (and counted at every use, as
    // libplist copies them). A container met again while it is still open is
    // a cycle.
    std::unordered_map<quint64, Finished> finished;
    std::unordered_map<quint64, bool> open;
    std::vector<Frame> stack;
    stack.push_back(Frame{*top, m_topObject, 0, 1, Size{}});
    open[m_topObject] = true;

    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.nextReference == frame.container.referenceCount) {
            const Frame done = frame;
            stack.pop_back();
            open.erase(done.object);
            finished.emplace(done.object, Finished{done.height, done.size});
            if (stack.empty())
                return true;
            Frame &parent = stack.back();
            parent.height = std::max(parent.height, done.height + 1);
            parent.size += done.size;
            if (!parent.size.isWithinLimits())
                return false;
            continue;
        }

        const std::optional<quint64> child = reference(frame.container, frame.nextReference++);
        if (!child)
            return false;
        const int childDepth = int(stack.size()) + 1;
        if (const auto known = finished.find(*child); known != finished.end()) {
            if (childDepth + known->second.height - 1 > PropertyList::maximumDepth)
                return false;
            frame.height = std::max(frame.height, known->second.height + 1);
            frame.size += known->second.size;
            if (!frame.size.isWithinLimits())
                return false;
            continue;
        }
        if (open.contains(*child))
            return false;

        std::optional<Container> container;
        qint64 leafBytes = 0;
        if (!inspect(*child, container, leafBytes))
            return false;
        if (!container) {
            frame.height = std::max(frame.height, 2);
            frame.size += Size{1, leafBytes};
            if (!frame.size.isWithinLimits())
                return false;
            continue;
        }
        if (childDepth > PropertyList::maximumDepth)
            return false;
        open[*child] = true;
        stack.push_back(Frame{*container, *child, 0, 1, Size{}});
    }
    return true;
}

// XML elements nest at most `maximumDepth` levels. Over-counts rather than
// under-counts: a start tag inside a comment, CDATA section or declaration
// still counts, and only end tags outside them count down.
bool xmlNestingWithinLimits(QByteArrayView bytes)
{
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    const auto isNameStart = [&](size_t at) {
        if (at >= text.size())
            return false;
        const unsigned char c = static_cast<unsigned char>(text[at]);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    };

    int depth = 0;
    int skippedStarts = 0; // start tags seen inside skipped sections; never counted down
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        std::string_view terminator;
        if (rest.starts_with("<!--"))
            terminator = "-->";
        else if (rest.starts_with("<![CDATA["))
            terminator = "]]>";
        else if (rest.starts_with("<?"))
            terminator = "?>";
        else if (rest.starts_with("<!"))
            terminator = ">";

        if (!terminator.empty()) {
            const size_t end = text.find(terminator, at + 2);
            const size_t stop = end == std::string_view::npos ? text.size() : end;
            for (size_t inner = text.find('<', at + 1); inner < stop; inner = text.find('<', inner + 1)) {
                if (isNameStart(inner + 1) && depth + ++skippedStarts > PropertyList::maximumDepth)
                    return false;
            }
            if (end == std::string_view::npos)
                return true;
            at = end + terminator.size();
            continue;
        }

        if (rest.starts_with("</")) {
            depth = std::max(0, depth - 1);
            at += 2;
            continue;
        }

        const size_t close = text.find('>', at + 1);
        if (close == std::string_view::npos)
            return true;
        const bool opens = isNameStart(at + 1) && text[close - 1] != '/';
        if (opens && ++depth + skippedStarts > PropertyList::maximumDepth)
            return false;
        at = close + 1;
    }
    return true;
}

} // namespace

void PropertyList::Free::operator()(void *node) const noexcept
{
    plist_free(static_cast<plist_t>(node));
}

std::optional<PropertyList> PropertyList::parse(QByteArrayView bytes)
{
    if (bytes.isEmpty() || quint64(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    const bool binary = std::string_view(bytes.constData(), size_t(bytes.size())).starts_with(binaryMagic);
    const bool withinLimits = binary ? BinaryGraph(bytes).isWithinLimits() : xmlNestingWithinLimits(bytes);
    if (!withinLimits)
        return std::nullopt;

    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    else
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    return PropertyList(root);
}

} // namespace quorin
