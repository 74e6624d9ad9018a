#pragma once

#include <QTextEdit>

#include <optional>
#include <utility>

namespace quorin {

// A read-only text that the pointer can select, wrapped at word boundaries
// or anywhere inside a word too long for the width, and always as tall as
// its whole text: it never scrolls or cuts. Keys and focus stay with the
// window. GUI thread.
class SelectableText final : public QTextEdit {
    Q_OBJECT

public:
    SelectableText(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The last height asked for, by width: layouts ask again and again.
    mutable std::optional<std::pair<int, int>> m_heightForWidth;
};

} // namespace quorin
