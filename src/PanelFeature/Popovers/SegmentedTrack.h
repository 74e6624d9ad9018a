#pragma once

#include <QStringList>
#include <QWidget>

namespace quorin {

// A row of segments sharing its width equally, one selected: 2 apart and
// inset 2 on a dark track with corners of 8; a selected segment is
// semibold white on the accent colour, the others white at 72 %. A click
// anywhere in a segment reports it. Takes no keyboard focus. GUI thread.
class SegmentedTrack final : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedTrack(QStringList titles, QWidget *parent = nullptr);

    const QStringList &titles() const { return m_titles; }
    qsizetype selected() const { return m_selected; }
    void setSelected(qsizetype index);
    // Segment `index`'s rectangle in the track.
    QRect segmentRect(qsizetype index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked(qsizetype index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_titles;
    qsizetype m_selected = -1;
};

} // namespace quorin
