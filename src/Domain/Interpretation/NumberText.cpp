/*
 * Provides two number-reading helpers. trimHorizontalSpace strips tabs and every Unicode
 * space-separator character at both ends, while line breaks, which are not in that category, stay.
 * readWholeNumber wraps parseDoubleC with two extra refusals: leading white space and overflow.
 */
#include "Domain/Interpretation/NumberText.h"

#include "Core/CNumber.h"

#include <QChar>

#include <cmath>

namespace quorin::interpretation {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isCWhiteSpace(QChar c)
{
    return c == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0d);
}

} // namespace

QStringView trimHorizontalSpace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<double> readWholeNumber(QStringView text)
{
    // strtod would silently skip leading C white space (space, tab through carriage return);
    // refusing it here makes the number fill the whole text.
    if (text.isEmpty() || isCWhiteSpace(text[0]))
        return std::nullopt;
    const std::optional<double> value = parseDoubleC(text);
    if (!value)
        return std::nullopt;
    // An overflow such as "1e999" yields infinity with no "inf" in the text and is refused. "-inf"
    // and "infinity" both contain "inf" and pass.
    if (std::isinf(*value) && !text.contains(u"inf", Qt::CaseInsensitive))
        return std::nullopt;
    return value;
}

} // namespace quorin::interpretation
