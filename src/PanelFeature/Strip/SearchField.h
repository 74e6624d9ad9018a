#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace quorin {

class PanelModel;

// The panel's search field: a magnifying glass and a borderless text field
// ("Search") on a rounded, faintly white fill, 360 wide. It shows the
// model's search text; each edit by the user hands the new text to the
// model, while a change that comes from the model only updates the field.
// GUI thread.
class SearchField final : public QWidget {
    Q_OBJECT

public:
    static constexpr int fieldWidth = 360;

    explicit SearchField(PanelModel &model, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showModelText();

    PanelModel &m_model;
    QLabel *m_icon = nullptr;
    QLineEdit *m_edit = nullptr;
};

} // namespace quorin
