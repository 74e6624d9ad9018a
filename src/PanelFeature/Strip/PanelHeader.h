#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace quorin {

class SearchField;

// The panel's 48-pixel header, padded 16 left and right: the tab strip at
// the leading edge and the search field centred over the whole header, or
// further right when the strip needs more room than the centre leaves it:
// as far as the strip's chips need, keeping the notice's room after the
// field. The strip reaches no further than 8 before the search field. A
// notice (a warning sign and one line in orange) sits at the trailing edge,
// starting no sooner than 8 after the search field, with room for its whole
// line up to a third of the header; a line too long for the room it has is
// cut with "…" and shown whole as its tooltip.
// GUI thread.
class PanelHeader final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 48;

    PanelHeader(QWidget *tabStrip, SearchField *search, QWidget *parent = nullptr);

    QWidget *tabStrip() const { return m_tabStrip; }
    SearchField *searchField() const { return m_search; }

    // Shows the notice, or hides it for nothing.
    void setNotice(const std::optional<QString> &text);
    // The notice shown, whole; nothing while none shows.
    std::optional<QString> notice() const;
    // Where the notice is drawn, in the header's coordinates; empty while
    // none shows.
    QRect noticeGeometry() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    QWidget *m_tabStrip;
    SearchField *m_search;
    QWidget *m_notice;
    QLabel *m_noticeSign;
    QLabel *m_noticeText;
    QString m_noticeWhole;
};

} // namespace quorin
