#pragma once

#include <QImage>
#include <QWidget>

namespace quorin {

// A picture, centred and scaled down to fit the view with its proportions
// kept; never enlarged.
class QuickLookImageView final : public QWidget {
    Q_OBJECT
public:
    explicit QuickLookImageView(QWidget *parent = nullptr);

    void setImage(QImage image);
    const QImage &image() const { return m_image; }
    // Where the picture is drawn, in the view's coordinates.
    QRect imageRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace quorin
