#pragma once

#include "Domain/ClipboardItem.h"
#include "Domain/ImageDimensions.h"
#include "Domain/ImageOutputFormat.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QSlider;

namespace quorin {

class BusyIndicator;
class PanelModel;
class SegmentedTrack;

// The form that converts an image card's picture and copies the result:
// format and size tracks, a quality slider for the lossy formats, the
// dimensions before and after, the last error, "Cancel" and the copy button
// (the default). It shows the model's conversion fields as they change and
// calls the model's operations; "Cancel" is reported to the root view.
// GUI thread.
class ImageConversionForm final : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 340;

    ImageConversionForm(PanelModel &model, ClipboardItem item, QWidget *parent = nullptr);

    // "85%": 10 at or below 0.1, else min(q, 1) × 100 rounded half away
    // from zero.
    static QString qualityPercentText(double quality);
    // "4000 × 3000", plain digits in any locale.
    static QString dimensionsText(const ImageDimensions &dimensions);
    // The slider's position (2 to 20, in twentieths) for a quality.
    static int sliderPosition(double quality);
    static bool isCopyEnabled(bool dimensionsKnown, bool converting);

    QPushButton *copyButton() const { return m_copy; }
    QPushButton *cancelButton() const { return m_cancel; }
    SegmentedTrack *formatTrack() const { return m_formats; }
    SegmentedTrack *sizeTrack() const { return m_sizes; }
    QWidget *qualityRow() const { return m_qualityRow; }
    QSlider *qualitySlider() const { return m_slider; }
    // The dimensions line's text ("" when it shows only the symbol).
    QString dimensionsLine() const;
    // The error line's text, when shown.
    std::optional<QString> errorLine() const;

Q_SIGNALS:
    void cancelRequested();

private:
    void showModel();

    PanelModel &m_model;
    const ClipboardItem m_item;
    SegmentedTrack *m_formats = nullptr;
    SegmentedTrack *m_sizes = nullptr;
    QLabel *m_sizeDetail = nullptr;
    QWidget *m_qualityRow = nullptr;
    QLabel *m_qualityPercent = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_source = nullptr;
    QLabel *m_arrow = nullptr;
    QLabel *m_output = nullptr;
    BusyIndicator *m_reading = nullptr;
    QLabel *m_readingText = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_copy = nullptr;
    BusyIndicator *m_converting = nullptr;
};

} // namespace quorin
