// PanelModel: the image-conversion popover and the copy of a converted image.
// Nothing here is logged: failures show in the popover.

#include "Clients/ImageConversionError.h"
#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "PanelFeature/Model/PanelModel.h"

namespace quorin {

namespace {

const QString loadFailureText = QStringLiteral("The original image could not be loaded.");

// Rethrows the stored exception so that it can be matched by type. Each of the three
// ImageConversionError kinds has its own text. Any other exception, or a kind the switch does not
// return for, ends at the general text on the last line.
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ImageConversionError &conversion) {
        switch (conversion.kind()) {
        case ImageConversionError::Kind::decodeFailed:
            return QStringLiteral("Quorin could not decode this image.");
        case ImageConversionError::Kind::noImageRepresentation:
            return QStringLiteral("No convertible image representation was found.");
        case ImageConversionError::Kind::encodeFailed:
            // When the error carries no format, the message names PNG.
            return QStringLiteral("Quorin could not create a %1 image.")
                .arg(title(conversion.format().value_or(ImageOutputFormat::png)));
        }
    } catch (...) {
        // Any other failure shows as the general text below.
    }
    return QStringLiteral("Quorin could not convert this image.");
}

// The result of a finished conversion job, or the error it ended with (a job
// that never ran counts as an error of its own).
template<typename T>
std::variant<T, std::exception_ptr> outcomeOf(const QFuture<T> &done)
{
    // finishedResult gives a value only for a job that finished with one. Its handler records the
    // exception the job ended with.
    std::exception_ptr error;
    if (std::optional<T> result = finishedResult(done, [&error] { error = std::current_exception(); }))
        return std::move(*result);
    // No value and no recorded exception means the job never ran. That case still yields an error,
    // so callers always get one of the two alternatives.
    return error ? error : std::make_exception_ptr(std::runtime_error("the conversion did not run"));
}

// Calls off the task and forgets it.
void cancel(std::optional<CancellationToken> &task)
{
    // Cancelling the token makes a pending continuation drop its result. Resetting the optional
    // lets the next run store a new token.
    if (task)
        task->cancel();
    task.reset();
}

// Keeps only the uti and data of each representation, in the same order, so the lambdas below
// capture plain values rather than repository items.
QList<RawRepresentation> rawRepresentations(const QList<ItemRepresentation> &representations)
{
    QList<RawRepresentation> raw;
    raw.reserve(representations.size());
    for (const ItemRepresentation &representation : representations)
        raw.append(RawRepresentation{representation.uti, representation.data});
    return raw;
}

} // namespace

// Empty until the background read of the source dimensions succeeds. After that, the source
// dimensions are scaled by the chosen size preset.
std::optional<ImageDimensions> PanelModel::imageConversionOutputDimensions() const
{
    if (!m_imageConversionSourceDimensions)
        return std::nullopt;
    return m_imageConversionSourceDimensions->scaled(m_imageConversionOptions.size);
}

// Opens or reopens the popover for an image card. Cards of any other kind are ignored.
void PanelModel::presentImageConversion(const ClipboardItem &item)
{
    if (item.kind != ContentKind::image)
        return;
    // An earlier dimension read must not land on the new target, so it is cancelled before
    // anything is retargeted.
    cancel(m_imageInspectionTask);
    // Each opening starts from the saved options, so edits made in an earlier popover that was
    // never copied are dropped.
    assign(m_imageConversionOptions, m_loadImageConversionOptions(), &PanelModel::imageConversionOptionsChanged);
    const ItemID id = item.id();
    assign(m_imageConversionTargetID, std::optional(id), &PanelModel::imageConversionTargetIDChanged);
    assign(m_imageConversionSourceDimensions, std::optional<ImageDimensions>(),
           &PanelModel::imageConversionSourceDimensionsChanged);
    assign(m_imageConversionErrorMessage, std::optional<QString>(), &PanelModel::imageConversionErrorMessageChanged);

    // The representations are read here, on the calling thread. Only the decoding runs in the
    // background.
    QList<RawRepresentation> representations;
    try {
        representations = rawRepresentations(m_repository.representations(id));
    } catch (...) {
        assign(m_imageConversionErrorMessage, std::optional(loadFailureText),
               &PanelModel::imageConversionErrorMessageChanged);
        return;
    }

    // The continuation keeps this exact token, so cancelling it through m_imageInspectionTask
    // silences this run only.
    const CancellationToken task;
    m_imageInspectionTask = task;
    const QFuture<ImageDimensions> reading = runOn(m_executors.general, [client = m_imageConversion, representations] {
        return client.dimensions(representations);
    });
    continueOn(this, reading, [this, id, task](const QFuture<ImageDimensions> &done) {
        // The result is dropped if dismiss or another opening cancelled the token, or if the
        // popover now targets a different item.
        if (task.isCancelled() || m_imageConversionTargetID != id)
            return;
        const auto outcome = outcomeOf(done);
        if (const auto *dimensions = std::get_if<ImageDimensions>(&outcome))
            assign(m_imageConversionSourceDimensions, std::optional(*dimensions),
                   &PanelModel::imageConversionSourceDimensionsChanged);
        else
            assign(m_imageConversionErrorMessage, std::optional(errorText(std::get<std::exception_ptr>(outcome))),
                   &PanelModel::imageConversionErrorMessageChanged);
    });
}

// Clearing m_isConvertingImage matters: performImageConversion refuses to start while it is set.
// Options are kept as they are.
void PanelModel::dismissImageConversion()
{
    cancel(m_imageInspectionTask);
    cancel(m_imageConversionTask);
    assign(m_isConvertingImage, false, &PanelModel::isConvertingImageChanged);
    clearImageConversion();
}

// Resets what the popover shows for its item. Options, the converting flag and the task tokens are
// left alone.
void PanelModel::clearImageConversion()
{
    assign(m_imageConversionTargetID, std::optional<ItemID>(), &PanelModel::imageConversionTargetIDChanged);
    assign(m_imageConversionSourceDimensions, std::optional<ImageDimensions>(),
           &PanelModel::imageConversionSourceDimensionsChanged);
    assign(m_imageConversionErrorMessage, std::optional<QString>(), &PanelModel::imageConversionErrorMessageChanged);
}

// Each setter changes a single field of a copy and assigns the whole value back. It also clears
// the error, so a failure reported for the old options does not linger.
void PanelModel::setImageConversionFormat(ImageOutputFormat format)
{
    ImageConversionOptions options = m_imageConversionOptions;
    options.format = format;
    assign(m_imageConversionOptions, options, &PanelModel::imageConversionOptionsChanged);
    assign(m_imageConversionErrorMessage, std::optional<QString>(), &PanelModel::imageConversionErrorMessageChanged);
}

void PanelModel::setImageConversionSize(ImageSizePreset size)
{
    ImageConversionOptions options = m_imageConversionOptions;
    options.size = size;
    assign(m_imageConversionOptions, options, &PanelModel::imageConversionOptionsChanged);
    assign(m_imageConversionErrorMessage, std::optional<QString>(), &PanelModel::imageConversionErrorMessageChanged);
}

void PanelModel::setImageConversionQuality(double quality)
{
    ImageConversionOptions options = m_imageConversionOptions;
    // The value is stored exactly as given.
    options.quality = quality; // as given: the service clamps it
    assign(m_imageConversionOptions, options, &PanelModel::imageConversionOptionsChanged);
    assign(m_imageConversionErrorMessage, std::optional<QString>(), &PanelModel::imageConversionErrorMessageChanged);
}

// Converts with the options currently edited in the popover.
void PanelModel::copyImageFromEditor(const ClipboardItem &item)
{
    performImageConversion(item, m_imageConversionOptions);
}

// Reloads the saved options first, so unsaved popover edits are not used for this copy.
void PanelModel::copyOptimizedImage(const ClipboardItem &item)
{
    assign(m_imageConversionOptions, m_loadImageConversionOptions(), &PanelModel::imageConversionOptionsChanged);
    performImageConversion(item, m_imageConversionOptions);
}

// m_isConvertingImage acts as a lock: while one conversion runs, another call does nothing. The
// flag is cleared on dismiss, on failure and in finishImageConversion.
void PanelModel::performImageConversion(const ClipboardItem &item, const ImageConversionOptions &options)
{
    if (item.kind != ContentKind::image || m_isConvertingImage)
        return;
    cancel(m_imageConversionTask);
    assign(m_imageConversionErrorMessage, std::optional<QString>(), &PanelModel::imageConversionErrorMessageChanged);

    QList<RawRepresentation> representations;
    try {
        representations = rawRepresentations(m_repository.representations(item.id()));
    } catch (...) {
        // The target is set so the popover can show the load failure for this item, even when the
        // popover was not open.
        assign(m_imageConversionTargetID, std::optional(item.id()), &PanelModel::imageConversionTargetIDChanged);
        assign(m_imageConversionErrorMessage, std::optional(loadFailureText),
               &PanelModel::imageConversionErrorMessageChanged);
        return;
    }

    assign(m_isConvertingImage, true, &PanelModel::isConvertingImageChanged);
    const CancellationToken task;
    m_imageConversionTask = task;
    const QFuture<ConvertedImage> conversion =
        runOn(m_executors.general, [client = m_imageConversion, representations, options] {
            return client.convert(representations, options);
        });
    continueOn(this, conversion, [this, item, options, task](const QFuture<ConvertedImage> &done) {
        // A cancelled run was stopped by dismiss, which has already cleared the converting flag.
        if (task.isCancelled())
            return;
        const auto outcome = outcomeOf(done);
        if (const auto *converted = std::get_if<ConvertedImage>(&outcome))
            return finishImageConversion(item, options, *converted);
        // Shown again with the options that were tried, and why they failed.
        assign(m_isConvertingImage, false, &PanelModel::isConvertingImageChanged);
        m_imageConversionTask.reset();
        // The message is computed first. Then presentImageConversion reloads the saved options and
        // clears the error, so both are assigned again after it. This order is what leaves the
        // failed options and their message on screen. The reopening also starts a new dimension
        // read.
        const QString message = errorText(std::get<std::exception_ptr>(outcome));
        presentImageConversion(item);
        assign(m_imageConversionOptions, options, &PanelModel::imageConversionOptionsChanged);
        assign(m_imageConversionErrorMessage, std::optional(message), &PanelModel::imageConversionErrorMessageChanged);
    });
}

// Puts the converted representation on the pasteboard, then saves the options. Those saved options
// are what the next presentImageConversion or copyOptimizedImage loads. It then clears every
// popover state, ends the search and the drag, and closes the panel.
void PanelModel::finishImageConversion(const ClipboardItem &item, const ImageConversionOptions &options,
                                       const ConvertedImage &converted)
{
    m_writeImagePayload(PasteboardPayload{{converted.representation}});
    m_saveImageConversionOptions(options);
    assign(m_imageConversionOptions, options, &PanelModel::imageConversionOptionsChanged);
    // When it fails, the copy stands without the mark.
    edit(
        "Marking a converted image as used",
        [repository = m_repository, id = item.id(), now = m_now()] { repository.touch(id, now); }, [](bool) {});
    assign(m_isConvertingImage, false, &PanelModel::isConvertingImageChanged);
    m_imageConversionTask.reset();
    cancel(m_imageInspectionTask);
    clearImageConversion();
    cancelSearch();
    m_draggedItemID.reset();
    onCloseHandler();
}

} // namespace quorin
