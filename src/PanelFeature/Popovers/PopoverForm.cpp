/*
 * Factory functions for the parts of popover forms. Every part is made without a parent and gets
 * one when it is added to a layout, except stack, which installs itself on the form it is given.
 * Fonts and secondary colours come from PanelTheme.
 */
#include "PanelFeature/Popovers/PopoverForm.h"

#include "PanelFeature/Style/PanelTheme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin::PopoverForm {

QVBoxLayout *stack(QWidget &form, int spacing)
{
    // Passing the form makes this the form's top-level layout.
    auto *layout = new QVBoxLayout(&form);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(spacing);
    // Rows keep their own size at the top left instead of spreading over the form.
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

QLabel *title(const QString &text, int pixels)
{
    auto *label = new QLabel(text);
    label->setFont(PanelTheme::font(pixels, PanelTheme::semibold));
    // Plain text, so a title is never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *note(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(PanelTheme::caption());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, PanelTheme::white(0.6));
    label->setPalette(colours);
    return label;
}

QPushButton *button(const QString &text)
{
    auto *made = new QPushButton(text);
    // No focus and no auto-default, so only a button given setDefault(true) responds as the
    // default.
    made->setFocusPolicy(Qt::NoFocus);
    made->setAutoDefault(false);
    return made;
}

QLineEdit *field(const QString &placeholder, int width)
{
    auto *made = new QLineEdit;
    made->setPlaceholderText(placeholder);
    made->setFixedWidth(width);
    made->setFont(PanelTheme::font(13));
    return made;
}

} // namespace quorin::PopoverForm
