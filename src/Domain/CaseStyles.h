#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace quorin {

// The words of `text` for the case styles: runs of characters whose first
// scalar is alphabetic or numeric (any script), split inside a run only where a
// lower-case character is followed by an upper-case one ("parseHTML" gives
// "parse" and "HTML", "version2Update" stays one word). Every other character
// separates words and is dropped. The words are views into `text`.
QList<QStringView> splitIntoWords(QStringView text);

// "helloWorld", "hello_world", "hello-world"; empty text when there is no word.
QString camelCased(QStringView text);
QString snakeCased(QStringView text);
QString kebabCased(QStringView text);

} // namespace quorin
