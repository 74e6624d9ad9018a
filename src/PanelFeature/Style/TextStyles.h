#pragma once

#include <QFont>

// The named text styles of the panel's windows, as fonts of the
// application's family at sizes in device-independent pixels: the one place
// where a style becomes a size.
namespace quorin::TextStyles {

QFont headline();    // 13, semibold
QFont subheadline(); // 11
QFont caption();     // 10

} // namespace quorin::TextStyles
