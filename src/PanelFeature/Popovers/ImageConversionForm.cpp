/*
 * Builds the popover that picks format, size and quality for a converted copy of an image item,
 * and shows the model's conversion state. Track clicks, slider moves and the copy button call the
 * model's setters and copyImageFromEditor. The form keeps no copy of the options: each of the four
 * model change signals reruns showModel, which sets every row again from the model. Cancel is only
 * passed on as a signal. The static helpers hold the text and slider arithmetic so they can be
 * checked on their own.
 */
#include "PanelFeature/Popovers/ImageConversionForm.h"

#include "PanelFeature/Model/PanelModel.h"
#include "PanelFeature/Popovers/PopoverForm.h"
#include "PanelFeature/Popovers/SegmentedTrack.h"
#include "PanelFeature/Style/BusyIndicator.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorin {

namespace {

// Segment order in the tracks follows these arrays: a clicked index picks its entry here, and
// showModel finds an option's index here to select it.
constexpr std::array<ImageOutputFormat, 3> formats{ImageOutputFormat::png, ImageOutputFormat::jpeg,
                                                   ImageOutputFormat::heic};
constexpr std::array<ImageSizePreset, 4> sizes{ImageSizePreset::small, ImageSizePreset::medium, ImageSizePreset::large,
                                               ImageSizePreset::original};

// Plain text, so a model's error message is never read as markup.
QLabel *caption(const QString &text = QString())
{
    auto *label = new QLabel(text);
    label->setFont(PanelTheme::caption());
    label->setTextFormat(Qt::PlainText);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, PanelTheme::white(0.6));
    label->setPalette(colours);
    return label;
}

// The owner gives only the device pixel ratio. The label gets a parent when it is added to a
// layout.
QLabel *symbol(QStringView name, const QColor &colour, QWidget *owner)
{
    auto *label = new QLabel;
    label->setPixmap(SymbolIcons::pixmap(name, 12, colour, owner->devicePixelRatioF()));
    label->setFixedSize(12, 12);
    return label;
}

// A stack of `spacing` holding `rows`, as one widget.
QWidget *group(int spacing, std::initializer_list<QWidget *> rows, std::initializer_list<QLayout *> layouts = {})
{
    // Layouts are added before widgets, so a caption row sits above the track or slider it
    // describes.
    auto *made = new QWidget;
    auto *stack = new QVBoxLayout(made);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    for (QLayout *layout : layouts)
        stack->addLayout(layout);
    for (QWidget *row : rows)
        stack->addWidget(row);
    return made;
}

// The stretch pushes the trailing label to the right edge, opposite the caption.
QHBoxLayout *captionRow(const QString &text, QLabel *trailing)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(caption(text));
    row->addStretch();
    row->addWidget(trailing);
    return row;
}

} // namespace

ImageConversionForm::ImageConversionForm(PanelModel &model, ClipboardItem item, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_item(std::move(item))
{
    // The width stays fixed; the height follows the rows shown, through adjustSize in showModel.
    setFixedWidth(formWidth);
    QVBoxLayout *stack = PopoverForm::stack(*this, 14);

    auto *header = group(3, {PopoverForm::title(QStringLiteral("Copy Image As"), 14),
                             caption(QStringLiteral("Creates a converted copy. Your history item stays original."))});
    stack->addWidget(header);

    QStringList formatTitles;
    for (const ImageOutputFormat format : formats)
        formatTitles << title(format);
    m_formats = new SegmentedTrack(formatTitles);
    stack->addWidget(group(6, {caption(QStringLiteral("Format")), m_formats}));

    QStringList sizeTitles;
    for (const ImageSizePreset size : sizes)
        sizeTitles << title(size);
    m_sizes = new SegmentedTrack(sizeTitles);
    m_sizeDetail = caption();
    stack->addWidget(group(6, {m_sizes}, {captionRow(QStringLiteral("Size"), m_sizeDetail)}));

    m_slider = new QSlider(Qt::Horizontal);
    // In twentieths of full quality: position 2 is 0.10 and position 20 is 1.0. A move calls the
    // setter with position × 0.05, so 17 gives 0.85.
    m_slider->setRange(2, 20);
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_qualityPercent = caption();
    m_qualityRow = group(5, {m_slider}, {captionRow(QStringLiteral("Quality"), m_qualityPercent)});
    stack->addWidget(m_qualityRow);

    auto *dimensions = new QHBoxLayout;
    dimensions->setSpacing(6);
    dimensions->addWidget(symbol(u"photo", PanelTheme::white(0.6), this));
    m_source = caption();
    m_arrow = symbol(u"arrow.right", PanelTheme::white(0.6), this);
    m_output = caption();
    m_reading = new BusyIndicator;
    m_readingText = caption(QStringLiteral("Reading image dimensions\u2026"));
    // The casts give the initializer list one element type.
    for (QWidget *part :
         {static_cast<QWidget *>(m_source), static_cast<QWidget *>(m_arrow), static_cast<QWidget *>(m_output),
          static_cast<QWidget *>(m_reading), static_cast<QWidget *>(m_readingText)})
        dimensions->addWidget(part);
    dimensions->addStretch();
    stack->addLayout(dimensions);

    const QColor red(255, 69, 58);
    m_errorRow = new QWidget;
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    // Top-aligned so the icon stays beside the first line when the message wraps.
    errorLayout->addWidget(symbol(u"exclamationmark.triangle.fill", red, this), 0, Qt::AlignTop);
    m_error = caption();
    m_error->setWordWrap(true);
    QPalette errorColours = m_error->palette();
    errorColours.setColor(QPalette::WindowText, red);
    m_error->setPalette(errorColours);
    errorLayout->addWidget(m_error, 1);
    stack->addWidget(m_errorRow);

    auto *buttons = new QHBoxLayout;
    m_cancel = PopoverForm::button(QStringLiteral("Cancel"));
    // The button has no text of its own. Its inner layout shows the busy indicator and a label
    // that showModel rewrites.
    m_copy = PopoverForm::button(QString());
    m_copy->setDefault(true);
    auto *copyLabel = new QHBoxLayout(m_copy);
    copyLabel->setContentsMargins(10, 0, 10, 0);
    copyLabel->setSpacing(6);
    m_converting = new BusyIndicator;
    copyLabel->addWidget(m_converting);
    auto *copyText = new QLabel;
    // The name lets showModel find this label with findChild.
    copyText->setObjectName(QStringLiteral("copyText"));
    // Clicks pass through the label to the button under it.
    copyText->setAttribute(Qt::WA_TransparentForMouseEvents);
    copyLabel->addWidget(copyText);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_copy);
    stack->addLayout(buttons);

    connect(m_formats, &SegmentedTrack::clicked, this,
            [this](qsizetype index) { m_model.setImageConversionFormat(formats.at(std::size_t(index))); });
    connect(m_sizes, &SegmentedTrack::clicked, this,
            [this](qsizetype index) { m_model.setImageConversionSize(sizes.at(std::size_t(index))); });
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Only the user's moves: the model's own value is shown without a call.
        if (position != sliderPosition(m_model.imageConversionOptions().quality))
            m_model.setImageConversionQuality(position * 0.05);
    });
    connect(m_cancel, &QPushButton::clicked, this, &ImageConversionForm::cancelRequested);
    // Converts the item this form was opened for.
    connect(m_copy, &QPushButton::clicked, this, [this] { m_model.copyImageFromEditor(m_item); });
    // All four signals lead to the same full redraw from the model.
    for (const auto changed :
         {&PanelModel::imageConversionOptionsChanged, &PanelModel::imageConversionSourceDimensionsChanged,
          &PanelModel::imageConversionErrorMessageChanged, &PanelModel::isConvertingImageChanged})
        connect(&m_model, changed, this, &ImageConversionForm::showModel);
    showModel();
}

QString ImageConversionForm::qualityPercentText(double quality)
{
    // 0.05 gives "10%", 0.854 gives 85, 0.125 gives 13 (12.5 rounded away from zero), and 1.3 is
    // capped to 100.
    const long percent = quality <= 0.1 ? 10 : std::lround(std::min(quality, 1.0) * 100);
    return QString::number(percent) + u'%';
}

QString ImageConversionForm::dimensionsText(const ImageDimensions &dimensions)
{
    // The numbers come from QString::number, so there is no locale grouping: 4000 and 3000 give
    // "4000 × 3000".
    return QString::number(dimensions.width) + QStringLiteral(" \u00d7 ") + QString::number(dimensions.height);
}

int ImageConversionForm::sliderPosition(double quality)
{
    ImageConversionOptions options;
    options.quality = quality;
    // The quality goes through ImageConversionOptions' own normalizing before it is scaled to
    // twentieths and rounded. A normalized 0.85 gives 17.
    return int(std::lround(options.normalizedQuality() * 20));
}

bool ImageConversionForm::isCopyEnabled(bool dimensionsKnown, bool converting)
{
    // Copying needs the source dimensions and no conversion already running.
    return dimensionsKnown && !converting;
}

QString ImageConversionForm::dimensionsLine() const
{
    // isHidden keeps the text readable before the form is shown. The result reads as "source →
    // output".
    if (!m_source->isHidden())
        return m_source->text() + QStringLiteral(" \u2192 ") + m_output->text();
    if (!m_readingText->isHidden())
        return m_readingText->text();
    return QString();
}

std::optional<QString> ImageConversionForm::errorLine() const
{
    if (m_errorRow->isHidden())
        return std::nullopt;
    return m_error->text();
}

void ImageConversionForm::showModel()
{
    const ImageConversionOptions &options = m_model.imageConversionOptions();
    // The index of the model's format in the formats array selects the matching segment.
    m_formats->setSelected(std::find(formats.begin(), formats.end(), options.format) - formats.begin());
    m_sizes->setSelected(std::find(sizes.begin(), sizes.end(), options.size) - sizes.begin());
    m_sizeDetail->setText(detail(options.size));
    // The quality row shows only for formats that support lossy quality; hiding it shrinks the
    // form.
    m_qualityRow->setVisible(supportsLossyQuality(options.format));
    m_qualityPercent->setText(qualityPercentText(options.quality));
    {
        // Blocks valueChanged so setting the model's own value does not call the model back.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(sliderPosition(options.quality));
    }

    const std::optional<ImageDimensions> &source = m_model.imageConversionSourceDimensions();
    const std::optional<ImageDimensions> output = m_model.imageConversionOutputDimensions();
    const std::optional<QString> &error = m_model.imageConversionErrorMessage();
    m_source->setVisible(source.has_value());
    m_arrow->setVisible(source.has_value());
    m_output->setVisible(source.has_value());
    // Labels change only when both dimensions are known. With only the source known, the three
    // labels show with their earlier text.
    if (source && output) {
        m_source->setText(dimensionsText(*source));
        m_output->setText(dimensionsText(*output));
    }
    // The reading row shows only while neither dimensions nor an error are known. With an error
    // and no source, only the error row shows.
    const bool reading = !source && !error;
    m_reading->setVisible(reading);
    m_readingText->setVisible(reading);
    m_errorRow->setVisible(error.has_value());
    // The text is cleared when there is no error.
    m_error->setText(error.value_or(QString()));

    const bool converting = m_model.isConvertingImage();
    m_converting->setVisible(converting);
    auto *copyText = m_copy->findChild<QLabel *>(QStringLiteral("copyText"));
    copyText->setText(converting ? QStringLiteral("Converting\u2026") : QStringLiteral("Copy Image"));
    // Follows the same rule as isCopyEnabled(source known, converting).
    m_copy->setEnabled(isCopyEnabled(source.has_value(), converting));
    // The button's minimum is its inner layout plus 8 pixels of height, so it widens to fit
    // "Converting…" and the indicator.
    m_copy->setMinimumSize(m_copy->layout()->sizeHint() + QSize(0, 8));
    // The popover grows and shrinks with the rows shown.
    adjustSize();
}

} // namespace quorin
