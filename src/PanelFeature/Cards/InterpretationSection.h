#pragma once

#include "PanelFeature/Cards/ClipCardView.h"
#include "PanelFeature/Cards/InterpretationSectionScene.h"

#include <QAbstractButton>
#include <QAccessibleInterface>
#include <QList>
#include <QWidget>

namespace quorin {

class BusyIndicator;

// The accessibility of the section and its buttons (installed with the
// card's).
QAccessibleInterface *interpretationSectionAccessible(const QString &className, QObject *object);

// One control of the section: an icon tile or a text, drawn as the layout
// placed it. Takes no keyboard focus; a press on it stays its own (neither a
// card click nor a drag start).
class SectionButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SectionButton(QWidget *parent = nullptr);

    void setControl(const SectionControl &control);
    const SectionControl &control() const { return m_control; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SectionControl m_control;
};

// The content of a card whose item has an interpretation: headline, the
// copied text, a map or a swatch, the conversion strip with its rows and
// buttons, the notice, and the row for the original item. Laid out by
// InterpretationSectionScene and painted from it; its buttons are the only
// children, placed by the same layout. Every control calls one of the card's
// actions, once per activation. GUI thread.
class InterpretationSection final : public QWidget {
    Q_OBJECT

public:
    explicit InterpretationSection(QWidget *parent = nullptr);

    // Reads the card's inputs (the interpretation must be present) and lays
    // the section out again when something it shows changed.
    void setInputs(const ClipCardInputs &inputs, const ClipCardEnvironment &environment);

    const InterpretationSectionScene &scene() const { return m_scene; }
    const QList<SectionButton *> &buttons() const { return m_buttons; }
    BusyIndicator *busyIndicator() const { return m_busy; }

    // What a control does: one of the card's actions, with its row's value.
    void trigger(const SectionControl &control);
    // A value row's own actions (its accessibility actions).
    void copyRow(qsizetype row);
    void pasteRow(qsizetype row);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayOut(InterpretationSectionInput input);

    std::optional<ClipCardInputs> m_inputs;
    std::optional<InterpretationSectionInput> m_laidOut;
    InterpretationSectionScene m_scene;
    QList<SectionButton *> m_buttons;
    BusyIndicator *m_busy = nullptr;
};

} // namespace quorin
