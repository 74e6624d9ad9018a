#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;

namespace quorin {

// The form that names a card's item as a snippet: "Name Snippet", a field
// holding the name being typed, "Clear" and "Save" (the default). It only
// reports: the root view keeps the text and acts. GUI thread.
class SnippetNamingForm final : public QWidget {
    Q_OBJECT

public:
    // `itemName` is the item's current name; `text` what the field starts with.
    SnippetNamingForm(std::optional<QString> itemName, const QString &text, QWidget *parent = nullptr);

    // "Clear" is disabled exactly when the item has no name (none or empty)
    // and the field is empty.
    static bool isClearEnabled(const std::optional<QString> &itemName, const QString &text);

    QLineEdit *field() const { return m_field; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *saveButton() const { return m_save; }

Q_SIGNALS:
    void textEdited(const QString &text);
    void saveRequested();
    void clearRequested();

private:
    const std::optional<QString> m_itemName;
    QLineEdit *m_field = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace quorin
