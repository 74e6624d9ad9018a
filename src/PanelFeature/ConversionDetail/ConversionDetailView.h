#pragma once

#include <QEasingCurve>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QPushButton;
class QScrollArea;
class QScrollBar;

namespace quorin {

class BusyIndicator;
class InterpretationKind;
class ConversionDetailModel;
class ConversionDetailRow;

// The dark palette forced on the details window and everything in it.
QPalette conversionDetailPalette();

// The symbol of a reading's kind in the page's header tile.
QString conversionDetailKindSymbol(const InterpretationKind &kind);

// The whole content of the conversion-details window, drawn from its model:
// without a presentation a centred busy indicator; with one a scrolling page
// (header, original text, the map or swatch, every result row, the notice),
// a divider and a fixed footer with the key hint and the two actions on the
// original item. Clicks pick rows; buttons call the model's actions once.
// Keys are the window's. GUI thread.
class ConversionDetailView final : public QWidget {
    Q_OBJECT

public:
    // How a scroll to the selection runs: animated on the live view; tests
    // finish it at once.
    using ScrollAnimator =
        std::function<void(QScrollBar *bar, int target, std::chrono::milliseconds duration, const QEasingCurve &curve)>;

    static constexpr std::chrono::milliseconds scrollDuration{120};

    explicit ConversionDetailView(ConversionDetailModel *model, QWidget *parent = nullptr);

    void setScrollAnimator(ScrollAnimator animator) { m_animator = std::move(animator); }

    BusyIndicator *busyIndicator() const { return m_busy; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *footer() const { return m_footer; }
    QWidget *page() const { return m_page; }
    QList<ConversionDetailRow *> rows() const { return m_rows; }
    QPushButton *copyOriginalButton() const { return m_copyOriginal; }
    QPushButton *pasteOriginalButton() const { return m_pasteOriginal; }

    // The footer's key hint.
    static QString keyHint();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void showSelection();
    void pick(qsizetype index);
    void scrollTo(qsizetype index);

    const QPointer<ConversionDetailModel> m_model;
    ScrollAnimator m_animator;
    BusyIndicator *m_busy;
    QScrollArea *m_scroll;
    QWidget *m_divider;
    QWidget *m_footer;
    QPushButton *m_copyOriginal;
    QPushButton *m_pasteOriginal;
    QWidget *m_page = nullptr;
    QPointer<QWidget> m_mapBox;
    QList<ConversionDetailRow *> m_rows;
};

} // namespace quorin
