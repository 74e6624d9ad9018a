#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

// A named character reference as HTML reads one: the longest name of HTML's
// list that the text after an "&" starts with. Every name is taken with its
// ";"; the few older ones (&amp, &eacute, &copy, ...) also without it.
struct HtmlNamedReference {
    // The characters of the text that the reference takes, ";" included when
    // it has one.
    qsizetype length = 0;
    // What it stands for: one or two characters.
    QString characters;
    bool terminated = false;
};

// The named reference at the start of `afterAmpersand`, the text right after
// an "&". Names are matched in their case ("&Eacute;" is not "&eacute;").
// Nothing when no name of the list starts there. Reads at most the 33
// characters of the longest name and its ";". Pure.
std::optional<HtmlNamedReference> htmlNamedReferenceAt(QStringView afterAmpersand);

} // namespace quorin
