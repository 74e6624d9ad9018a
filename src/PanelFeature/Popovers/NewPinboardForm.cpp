/*
 * Lays out the new-pinboard popover from the name and colour it is given. It stores neither:
 * edits, swatch choices and Create clicks leave only as its own signals.
 */
#include "PanelFeature/Popovers/NewPinboardForm.h"

#include "PanelFeature/Popovers/PopoverForm.h"
#include "PanelFeature/Popovers/SwatchRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin {

NewPinboardForm::NewPinboardForm(const QString &name, const QString &color, QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *stack = PopoverForm::stack(*this, 12);
    stack->addWidget(PopoverForm::title(QStringLiteral("New Pinboard")));
    m_field = PopoverForm::field(QStringLiteral("Name"), 220);
    // setText does not emit textEdited, so the starting name is not reported back as an edit.
    m_field->setText(name);
    stack->addWidget(m_field);
    stack->addWidget(PopoverForm::note(QStringLiteral("This item will be added to the new pinboard.")));
    m_swatches = new SwatchRow;
    m_swatches->setChosen(color);
    stack->addWidget(m_swatches);
    auto *buttons = new QHBoxLayout;
    m_create = PopoverForm::button(QStringLiteral("Create"));
    m_create->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(m_create);
    stack->addLayout(buttons);

    // textEdited fires only for the user's typing, not for changes made in code.
    connect(m_field, &QLineEdit::textEdited, this, &NewPinboardForm::nameEdited);
    connect(m_swatches, &SwatchRow::chosenChanged, this, &NewPinboardForm::colorChosen);
    connect(m_create, &QPushButton::clicked, this, &NewPinboardForm::createRequested);
}

QString NewPinboardForm::pinboardName(const QString &typed)
{
    // "  Work  " gives "Work"; "   " or "" gives "Pinboard".
    const QString trimmed = typed.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Pinboard") : trimmed;
}

} // namespace quorin
