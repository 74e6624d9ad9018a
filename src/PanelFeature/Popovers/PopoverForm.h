#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces every popover form of the panel is made of: a leading-aligned
// stack inset 16, a semibold title, buttons and fields in the panel's dark
// look. Controls take no keyboard focus; text fields do.
namespace quorin::PopoverForm {

// The form's stack on `form`, rows `spacing` apart.
QVBoxLayout *stack(QWidget &form, int spacing);
// A semibold title at `pixels`.
QLabel *title(const QString &text, int pixels = 13);
// A caption in the secondary colour, wrapping.
QLabel *note(const QString &text);
// A push button that takes no focus.
QPushButton *button(const QString &text);
// A text field of `width` with a placeholder.
QLineEdit *field(const QString &placeholder, int width);

} // namespace quorin::PopoverForm
