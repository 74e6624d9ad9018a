#include "Platform/X11/X11TerminalClasses.h"

#include <QLatin1StringView>

#include <algorithm>
#include <array>

namespace quorin {

namespace {

constexpr std::array<QLatin1StringView, 18> terminalClasses{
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

} // namespace

bool isTerminalWindowClass(QStringView windowClass)
{
    return std::any_of(terminalClasses.begin(), terminalClasses.end(), [windowClass](QLatin1StringView terminal) {
        return windowClass.compare(terminal, Qt::CaseInsensitive) == 0;
    });
}

} // namespace quorin
