#pragma once

#include "Domain/Interpretation/Interpretation.h"

#include <QWidget>

namespace quorin {

// The content of a card whose item has an interpretation. For now it draws
// the interpretation's headline alone. GUI thread.
class InterpretationSection final : public QWidget {
    Q_OBJECT

public:
    explicit InterpretationSection(QWidget *parent = nullptr);

    void setInterpretation(const Interpretation &interpretation);
    const QString &headline() const { return m_headline; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_headline;
};

} // namespace quorin
