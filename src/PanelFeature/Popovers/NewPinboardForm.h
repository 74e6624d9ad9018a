#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace quorin {

class SwatchRow;

// The form that makes a pinboard holding a card's item: "New Pinboard", a
// name field, a note, the palette's swatches and "Create" (the default,
// never disabled). It only reports: the root view keeps the name and colour
// and acts. GUI thread.
class NewPinboardForm final : public QWidget {
    Q_OBJECT

public:
    NewPinboardForm(const QString &name, const QString &color, QWidget *parent = nullptr);

    // The name a pinboard gets: the typed text trimmed at both ends, or
    // "Pinboard" when nothing is left.
    static QString pinboardName(const QString &typed);

    QLineEdit *field() const { return m_field; }
    SwatchRow *swatches() const { return m_swatches; }
    QPushButton *createButton() const { return m_create; }

Q_SIGNALS:
    void nameEdited(const QString &name);
    void colorChosen(const QString &hex);
    void createRequested();

private:
    QLineEdit *m_field = nullptr;
    SwatchRow *m_swatches = nullptr;
    QPushButton *m_create = nullptr;
};

} // namespace quorin
