#pragma once

#include "Clients/PasteKeystroke.h"

#include <QStringView>

namespace quorin {

// The paste keystroke for a window whose WM_CLASS class is `windowClass`,
// compared ignoring case, from two tables:
// - Ctrl+Shift+V: gnome-terminal-server, konsole, xfce4-terminal,
//   mate-terminal, lxterminal, qterminal, tilix, terminator, alacritty, kitty,
//   wezterm, st, sakura, guake, tilda, yakuake, terminology and ptyxis;
// - Shift+Insert: xterm (class XTerm), uxterm (UXTerm), rxvt (Rxvt) and
//   rxvt-unicode (URxvt).
// Ctrl+V for every other class.
PasteKeystroke pasteKeystrokeForWindowClass(QStringView windowClass);

} // namespace quorin
