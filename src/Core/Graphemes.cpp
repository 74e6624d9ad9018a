#include "Core/Graphemes.h"

#include <QChar>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quorin {

namespace {

// Grapheme_Cluster_Break classes, with Extended_Pictographic as a flag bit.
enum Break : quint8 {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT,
};
constexpr quint8 pictographic = 0x80;
constexpr quint8 breakMask = 0x7f;

quint8 lookUp(UChar32 c)
{
    quint8 value = Other;
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_CR:
        value = CR;
        break;
    case U_GCB_LF:
        value = LF;
        break;
    case U_GCB_CONTROL:
        value = Control;
        break;
    case U_GCB_EXTEND:
        value = Extend;
        break;
    case U_GCB_ZWJ:
        value = ZWJ;
        break;
    case U_GCB_REGIONAL_INDICATOR:
        value = RegionalIndicator;
        break;
    case U_GCB_PREPEND:
        value = Prepend;
        break;
    case U_GCB_SPACING_MARK:
        value = SpacingMark;
        break;
    case U_GCB_L:
        value = L;
        break;
    case U_GCB_V:
        value = V;
        break;
    case U_GCB_T:
        value = T;
        break;
    case U_GCB_LV:
        value = LV;
        break;
    case U_GCB_LVT:
        value = LVT;
        break;
    // The emoji classes of older Unicode versions (E_Base, E_Modifier,
    // Glue_After_Zwj) no longer occur; ICU reports them as Other or Extend.
    default:
        value = Other;
        break;
    }
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC))
        value |= pictographic;
    return value;
}

// The properties of every BMP code point and of the emoji blocks
// (U+1F000...U+1FFFF), built once (thread-safe static); other code points
// are looked up in ICU.
constexpr UChar32 emojiBase = 0x1F000;
using PropertyTable = std::array<quint8, 0x10000 + 0x1000>;

const PropertyTable &propertyTable()
{
    static const std::unique_ptr<const PropertyTable> table = [] {
        auto values = std::make_unique<PropertyTable>();
        for (UChar32 c = 0; c < 0x10000; ++c)
            (*values)[size_t(c)] = lookUp(c);
        for (UChar32 c = emojiBase; c < emojiBase + 0x1000; ++c)
            (*values)[size_t(0x10000 + c - emojiBase)] = lookUp(c);
        return values;
    }();
    return *table;
}

// Walks the code points of a text and tells, for each, whether a character
// boundary lies before it.
class BoundaryWalker {
public:
    explicit BoundaryWalker(QStringView text) : m_text(text), m_table(propertyTable()) {}

    qsizetype position() const noexcept { return m_position; }
    bool atEnd() const noexcept { return m_position >= m_text.size(); }

    // Steps over the code point at `position()`; true when a boundary lies
    // before it (never for the first one).
    Q_ALWAYS_INLINE bool step()
    {
        const char16_t unit = m_text[m_position].unicode();
        quint8 current;
        if (QChar::isHighSurrogate(unit) && m_position + 1 < m_text.size()
            && QChar::isLowSurrogate(m_text[m_position + 1].unicode())) {
            const UChar32 c = UChar32(QChar::surrogateToUcs4(unit, m_text[m_position + 1].unicode()));
            current = (c >= emojiBase && c < emojiBase + 0x1000) ? m_table[size_t(0x10000 + c - emojiBase)] : lookUp(c);
            m_position += 2;
        } else {
            current = m_table[unit];
            ++m_position;
        }
        const bool boundary = m_started && isBreak(current);
        advanceState(current);
        return boundary;
    }

    // Steps over a run of ASCII other than CR, at most `maxUnits` long, when
    // a boundary lies before each of its units (so not after a Prepend
    // character or a CR); returns the number of units, each a character of
    // its own.
    qsizetype skipAscii(qsizetype maxUnits)
    {
        const qsizetype start = m_position;
        if (start >= m_text.size() || !isSimpleAscii(m_text[start].unicode()))
            return 0;
        const quint8 previous = m_previous & breakMask;
        if (!m_started || previous == Prepend || previous == CR)
            return 0;
        const qsizetype end = std::min(m_text.size(), start + std::max<qsizetype>(0, maxUnits));
        const char16_t *units = m_text.utf16();
        qsizetype p = start;
        // Eight units at a time, without a branch per unit.
        while (end - p >= 8) {
            bool other = false;
            for (int k = 0; k < 8; ++k)
                other |= !isSimpleAscii(units[p + k]);
            if (other)
                break;
            p += 8;
        }
        while (p < end && isSimpleAscii(units[p]))
            ++p;
        if (p > start) {
            m_position = p;
            resetAfter(units[p - 1]);
        }
        return p - start;
    }

    // Resumes at `start`, where the units before and at `start` are ASCII
    // other than CR: a boundary lies there and nothing before it matters.
    static BoundaryWalker resumingAt(QStringView text, qsizetype start)
    {
        BoundaryWalker walker(text);
        walker.m_position = start;
        walker.resetAfter(text[start - 1].unicode());
        return walker;
    }

    static bool isSimpleAscii(char16_t unit) { return unit < 0x80 && unit != u'\r'; }

private:
    void resetAfter(char16_t asciiUnit)
    {
        m_previous = m_table[asciiUnit];
        m_inPictographic = false;
        m_zwjAfterPictographic = false;
        m_regionalIndicators = 0;
        m_started = true;
    }

    Q_ALWAYS_INLINE bool isBreak(quint8 currentProperties) const
    {
        const quint8 previous = m_previous & breakMask;
        const quint8 current = currentProperties & breakMask;
        if (previous == CR && current == LF)
            return false;
        if (previous == CR || previous == LF || previous == Control)
            return true;
        if (current == CR || current == LF || current == Control)
            return true;
        if (previous == L && (current == L || current == V || current == LV || current == LVT))
            return false;
        if ((previous == LV || previous == V) && (current == V || current == T))
            return false;
        if ((previous == LVT || previous == T) && current == T)
            return false;
        if (current == Extend || current == ZWJ || current == SpacingMark || previous == Prepend)
            return false;
        if (previous == ZWJ && (currentProperties & pictographic) && m_zwjAfterPictographic)
            return false;
        if (previous == RegionalIndicator && current == RegionalIndicator && m_regionalIndicators % 2 == 1)
            return false;
        return true;
    }

    Q_ALWAYS_INLINE void advanceState(quint8 currentProperties)
    {
        const quint8 current = currentProperties & breakMask;
        m_zwjAfterPictographic = current == ZWJ && m_inPictographic;
        m_inPictographic = (currentProperties & pictographic) || (current == Extend && m_inPictographic);
        m_regionalIndicators = current == RegionalIndicator ? m_regionalIndicators + 1 : 0;
        m_previous = currentProperties;
        m_started = true;
    }

    QStringView m_text;
    const PropertyTable &m_table;
    qsizetype m_position = 0;
    quint8 m_previous = Other;
    bool m_started = false;
    bool m_inPictographic = false;       // after Extended_Pictographic Extend*
    bool m_zwjAfterPictographic = false; // after Extended_Pictographic Extend* ZWJ
    qsizetype m_regionalIndicators = 0;  // regional indicators in a row so far
};

} // namespace

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    BoundaryWalker walker(text);
    qsizetype count = 1;
    while (!walker.atEnd()) {
        count += walker.step() ? 1 : 0;
        count += walker.skipAscii(text.size());
    }
    return count;
}

qsizetype graphemePrefixLength(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    BoundaryWalker walker(text);
    qsizetype seen = 0;
    while (!walker.atEnd()) {
        const qsizetype start = walker.position();
        if (walker.step() && ++seen == count)
            return start;
        // Each skipped unit starts a character: stop on the one that ends
        // the `count`th.
        const qsizetype skipped = walker.skipAscii(count - seen);
        seen += skipped;
        if (seen == count && skipped > 0)
            return walker.position() - 1;
    }
    return text.size();
}

qsizetype graphemeBoundaryAtOrBefore(QStringView text, qsizetype position)
{
    if (position <= 0)
        return 0;
    if (position >= text.size())
        return text.size();
    // Start from the nearest point before `position` where ASCII meets ASCII,
    // usually a few units back; text without one is walked from the start.
    qsizetype resume = position;
    while (resume > 0
           && !(BoundaryWalker::isSimpleAscii(text[resume - 1].unicode())
                && BoundaryWalker::isSimpleAscii(text[resume].unicode())))
        --resume;
    BoundaryWalker walker = resume > 0 ? BoundaryWalker::resumingAt(text, resume) : BoundaryWalker(text);
    qsizetype last = resume;
    while (!walker.atEnd() && walker.position() <= position) {
        const qsizetype start = walker.position();
        if (walker.step())
            last = start;
        if (walker.skipAscii(position + 1 - walker.position()) > 0)
            last = walker.position() - 1;
    }
    return last;
}

qsizetype nextGraphemeBoundary(QStringView text, qsizetype position)
{
    if (position >= text.size())
        return text.size();
    const qsizetype start = std::max<qsizetype>(position, 0);
    // An ASCII character other than CR followed by another one is a character
    // of its own.
    if (start + 1 < text.size() && BoundaryWalker::isSimpleAscii(text[start].unicode())
        && BoundaryWalker::isSimpleAscii(text[start + 1].unicode()))
        return start + 1;
    BoundaryWalker walker(text.sliced(start));
    walker.step();
    while (!walker.atEnd()) {
        const qsizetype end = walker.position();
        if (walker.step())
            return start + end;
    }
    return text.size();
}

} // namespace quorin
