#pragma once

#include <QStringView>

namespace quorin {

// Terminal emulators take Ctrl+Shift+V as their paste key (Ctrl+V sends a
// control character to the program running in them). Whether `windowClass`,
// the class half of a window's WM_CLASS, names one of them, ignoring case:
// gnome-terminal-server, konsole, xfce4-terminal, mate-terminal, lxterminal,
// qterminal, tilix, terminator, alacritty, kitty, wezterm, st, sakura, guake,
// tilda, yakuake, terminology and ptyxis.
bool isTerminalWindowClass(QStringView windowClass);

} // namespace quorin
