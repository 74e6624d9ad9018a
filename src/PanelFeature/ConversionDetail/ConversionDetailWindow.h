#pragma once

#include <QWidget>

#include <functional>

namespace quorin {

// The conversion-details window: a titled, resizable tool window above the
// others, kept out of taskbars, with a dark palette, hidden (not deleted)
// when closed. Its key table runs before any child sees a key, so a focused
// button or a text selection never takes Return, Space, the arrows or
// Ctrl+C. GUI thread.
class ConversionDetailWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize initialSize{560, 700};
    static constexpr QSize minimumClientSize{480, 472};

    ConversionDetailWindow();

    // The four callables, none at first.
    std::function<void()> onCancel;
    std::function<void(int delta)> onMoveSelection;
    std::function<void()> onCopySelection;
    std::function<void()> onPasteSelection;
    // Run once per close, whatever closed the window.
    std::function<void()> onClosed;

    // What the key table does with a key press: true when it consumed it.
    bool handleKey(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

} // namespace quorin
