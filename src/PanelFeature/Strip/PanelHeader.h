#pragma once

#include <QWidget>

namespace quorin {

class SearchField;

// The panel's 48-pixel header, padded 16 left and right: the tab strip at
// the leading edge and the search field centred over the whole header,
// whatever the strip's width. The strip reaches no further than 8 before the
// search field. GUI thread.
class PanelHeader final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 48;

    PanelHeader(QWidget *tabStrip, SearchField *search, QWidget *parent = nullptr);

    QWidget *tabStrip() const { return m_tabStrip; }
    SearchField *searchField() const { return m_search; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    QWidget *m_tabStrip;
    SearchField *m_search;
};

} // namespace quorin
