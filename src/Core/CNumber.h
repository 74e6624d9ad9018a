#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

// Numbers in text, independent of the process locale (Qt switches the process
// to the user's locale; never use plain strtod or printf for data).

// strtod in the C locale over the whole of `text`. Absent when the text is
// empty or strtod leaves any character unread. Like strtod it accepts leading
// white space, a sign, hexadecimal floats, "inf" and "nan": callers apply their
// own extra rules.
std::optional<double> parseDoubleC(QStringView text);

// A decimal integer: an optional "+" or "-", then ASCII digits only, the
// whole of `text`, fitting in 64 bits. Absent otherwise.
std::optional<qint64> parseInt64(QStringView text);

// The shortest text that reads back as the same double ("0.1", "1e+100").
QString formatDoubleShortest(double value);

} // namespace quorin
