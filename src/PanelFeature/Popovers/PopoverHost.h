#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

#include <QPushButton>

namespace quorin {

// One popup window of the panel holding a small form: frameless, titled
// "Quorin Popover", in the panel's dark palette, placed beside its anchor by
// popoverPlacement. Return (also from a text field) clicks the form's
// default button while it is enabled. A close by the user (a click outside,
// Escape, Ctrl+.) runs the dismissal handler; a close asked for by the
// program does not. GUI thread.
class PopoverWindow final : public QWidget {
    Q_OBJECT

public:
    static QString windowTitleText() { return QStringLiteral("Quorin Popover"); }

    // `panel` owns the window; `content` fills it.
    PopoverWindow(QWidget &panel, std::unique_ptr<QWidget> content, QPushButton *defaultButton,
                  std::function<void()> onDismiss);

    QWidget *content() const { return m_content; }
    QPushButton *defaultButton() const { return m_defaultButton; }

    // Places the window for `anchor` (global coordinates) at its current
    // size hint; again after the content changed its size.
    void place(const QRect &anchor);
    const QRect &anchor() const { return m_anchor; }

    // Closes without running the dismissal handler.
    void closeQuietly();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_content = nullptr;
    QPointer<QPushButton> m_defaultButton;
    std::function<void()> m_onDismiss;
    QRect m_anchor;
    bool m_translucent = false;
    bool m_closed = false;
};

// The panel's one place for popovers: at most one is open; opening another
// closes the first quietly. GUI thread.
class PopoverHost final : public QObject {
    Q_OBJECT

public:
    explicit PopoverHost(QWidget &panel);
    ~PopoverHost() override;

    // Opens `content` beside `anchor` (global coordinates). The first text
    // field of the content gets the keyboard focus.
    PopoverWindow &open(std::unique_ptr<QWidget> content, QPushButton *defaultButton, const QRect &anchor,
                        std::function<void()> onDismiss);
    // The open popover, or null.
    PopoverWindow *current() const { return m_current; }
    // Closes the open popover without its dismissal handler.
    void closeQuietly();
    // Closes the open popover as the user would (its handler runs).
    void dismiss();

Q_SIGNALS:
    // A popover went, however it closed, and no other took its place.
    void closed();

private:
    QWidget &m_panel;
    QPointer<PopoverWindow> m_current;
};

} // namespace quorin
