#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

namespace quorin {

// A row of colour swatches (the pinboard palette by default): circles of 22
// pixels, 8 apart, each filled with its colour text (grey when unreadable).
// The swatch whose text equals the chosen text exactly carries a white ring
// inside its edge. A click chooses that swatch's text and nothing more. Takes
// no keyboard focus. GUI thread.
class SwatchRow final : public QWidget {
    Q_OBJECT

public:
    explicit SwatchRow(QWidget *parent = nullptr);
    SwatchRow(QStringList colors, QWidget *parent = nullptr);

    const QStringList &colors() const { return m_colors; }
    const QString &chosen() const { return m_chosen; }
    void setChosen(const QString &hex);

    // The swatch drawn with the ring, if any.
    std::optional<qsizetype> outlinedIndex() const;
    // The swatch's circle, in the row's coordinates.
    QRect swatchRect(qsizetype index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user chose another swatch.
    void chosenChanged(const QString &hex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_colors;
    QString m_chosen;
};

} // namespace quorin
