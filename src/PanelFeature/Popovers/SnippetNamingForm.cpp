/*
 * Builds the snippet-naming form from the shared PopoverForm helpers and forwards its buttons and
 * user edits as signals. The only state it keeps is the item's name, which isClearEnabled combines
 * with the current text each time the user edits the field.
 */
#include "PanelFeature/Popovers/SnippetNamingForm.h"

#include "PanelFeature/Popovers/PopoverForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin {

SnippetNamingForm::SnippetNamingForm(std::optional<QString> itemName, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_itemName(std::move(itemName))
{
    QVBoxLayout *stack = PopoverForm::stack(*this, 12);
    stack->addWidget(PopoverForm::title(QStringLiteral("Name Snippet")));
    m_field = PopoverForm::field(QStringLiteral("Name"), 220);
    m_field->setText(text);
    stack->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    m_clear = PopoverForm::button(QStringLiteral("Clear"));
    m_save = PopoverForm::button(QStringLiteral("Save"));
    // The default flag marks Save as the button the form's Return acts on.
    m_save->setDefault(true);
    buttons->addWidget(m_clear);
    buttons->addStretch();
    buttons->addWidget(m_save);
    stack->addLayout(buttons);
    // Set from the starting text, because textEdited fires only for user edits and not for
    // setText.
    m_clear->setEnabled(isClearEnabled(m_itemName, text));

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &now) {
        m_clear->setEnabled(isClearEnabled(m_itemName, now));
        Q_EMIT textEdited(now);
    });
    connect(m_save, &QPushButton::clicked, this, &SnippetNamingForm::saveRequested);
    connect(m_clear, &QPushButton::clicked, this, &SnippetNamingForm::clearRequested);
}

bool SnippetNamingForm::isClearEnabled(const std::optional<QString> &itemName, const QString &text)
{
    // Example: no name and "" gives false; name "" with text "a" gives true; name "Notes" with ""
    // gives true.
    return (itemName && !itemName->isEmpty()) || !text.isEmpty();
}

} // namespace quorin
