#pragma once

#include <QString>

// `pattern` repeated and cut to exactly `length` UTF-16 units: large inputs
// for the text benchmarks.
inline QString repeatedTo(const QString &pattern, qsizetype length)
{
    QString text;
    text.reserve(length + pattern.size());
    while (text.size() < length)
        text += pattern;
    text.truncate(length);
    return text;
}
