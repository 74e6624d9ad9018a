/*
 * Picks the paste keystroke for a window from its WM_CLASS class. It looks the class up, ignoring
 * case, in two fixed tables: classes in the first get Ctrl+Shift+V, those in the second
 * Shift+Insert, and any other class falls back to Ctrl+V.
 */
#include "Platform/X11/X11TerminalClasses.h"

#include <QLatin1StringView>

#include <algorithm>
#include <array>

namespace quorin {

namespace {

constexpr std::array<QLatin1StringView, 18> ctrlShiftVClasses{
    QLatin1StringView("gnome-terminal-server"),
    QLatin1StringView("konsole"),
    QLatin1StringView("xfce4-terminal"),
    QLatin1StringView("mate-terminal"),
    QLatin1StringView("lxterminal"),
    QLatin1StringView("qterminal"),
    QLatin1StringView("tilix"),
    QLatin1StringView("terminator"),
    QLatin1StringView("alacritty"),
    QLatin1StringView("kitty"),
    QLatin1StringView("wezterm"),
    QLatin1StringView("st"),
    QLatin1StringView("sakura"),
    QLatin1StringView("guake"),
    QLatin1StringView("tilda"),
    QLatin1StringView("yakuake"),
    QLatin1StringView("terminology"),
    QLatin1StringView("ptyxis"),
};

constexpr std::array<QLatin1StringView, 4> shiftInsertClasses{
    QLatin1StringView("xterm"),
    QLatin1StringView("uxterm"),
    QLatin1StringView("rxvt"),
    QLatin1StringView("urxvt"),
};

// A linear scan for a whole-string match ignoring case, so "Konsole" matches "konsole" but
// "konsole2" does not; an empty class matches no entry.
template<size_t N>
bool contains(const std::array<QLatin1StringView, N> &classes, QStringView windowClass)
{
    return std::any_of(classes.begin(), classes.end(), [windowClass](QLatin1StringView terminal) {
        return windowClass.compare(terminal, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

PasteKeystroke pasteKeystrokeForWindowClass(QStringView windowClass)
{
    // An empty or unlisted class passes both lookups and ends on the Ctrl+V fallback.
    if (contains(ctrlShiftVClasses, windowClass))
        return PasteKeystroke::ctrlShiftV;
    if (contains(shiftInsertClasses, windowClass))
        return PasteKeystroke::shiftInsert;
    return PasteKeystroke::ctrlV;
}

} // namespace quorin
