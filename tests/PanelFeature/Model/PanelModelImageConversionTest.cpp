/*
 * Tests the panel model's image conversion: presenting an item, reading its size, copying a
 * converted image and reporting failures. Presenting loads the saved options and queues a reading
 * on the general executor; the test runs it with general.runNext or runAll. A newer presentation,
 * a dismissal, a teardown or the model's destruction makes the older reading or conversion count
 * for nothing. A successful copy writes only the converted payload, saves the options, marks the
 * item copied on the edits executor and closes the panel. A failed conversion reopens the editor
 * with the options that were tried.
 */
#include "PanelFeature/Model/PanelModel.h"
#include "PanelModelFixture.h"

namespace quorin {
namespace {

using namespace quorin::testing;

// Stores two images and one text item; store copies each a minute after the one before.
class PanelModelImageConversionTest : public PanelModelTest {
protected:
    PanelModelImageConversionTest()
    {
        photo = store(image("\x89PNG the photo"));
        other = store(image("\x89PNG another photo"));
        text = storeText(QStringLiteral("not an image"));
    }

    std::optional<ClipboardItem> photo, other, text;
};

TEST_F(PanelModelImageConversionTest, PresentingMeasuresTheImageWithTheSavedOptions)
{
    PanelModel &panel = model();
    panel.open();
    ChangeSpies spies(&panel);
    panel.presentImageConversion(*text);
    // A text item is not an image: presenting it changes no state, sends no signal and queues no
    // reading.
    EXPECT_EQ(spies.take(), QStringList());
    EXPECT_EQ(general.pending(), 0u);

    // Set before presenting, then replaced by the saved options, which presenting loads afresh;
    // this also shows that savedOptions changed after the model was made are picked up.
    panel.setImageConversionFormat(ImageOutputFormat::jpeg); // not saved
    savedOptions.size = ImageSizePreset::small;
    panel.presentImageConversion(*photo);
    EXPECT_EQ(panel.imageConversionTargetID(), photo->id());
    EXPECT_EQ(panel.imageConversionOptions(), savedOptions);
    // No output size until the queued reading has measured the source.
    EXPECT_EQ(panel.imageConversionOutputDimensions(), std::nullopt);
    general.runAll();
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0], (QList<RawRepresentation>{{QString(PasteboardTypeID::png), "\x89PNG the photo"}}));
    EXPECT_EQ(panel.imageConversionSourceDimensions(), (ImageDimensions{1000, 500}));
    // The small preset gives 640 × 320 for the 1000 × 500 source, keeping its 2:1 ratio.
    EXPECT_EQ(panel.imageConversionOutputDimensions(), (ImageDimensions{640, 320}));

    // A size change: the output follows, the source stays.
    spies.take();
    // Only the options signal fires; the output size is worked out again from the source already
    // read, with no new reading.
    panel.setImageConversionSize(ImageSizePreset::original);
    EXPECT_EQ(spies.take(), QStringList{"imageConversionOptions"});
    EXPECT_EQ(panel.imageConversionSourceDimensions(), (ImageDimensions{1000, 500}));
    EXPECT_EQ(panel.imageConversionOutputDimensions(), (ImageDimensions{1000, 500}));
    panel.setImageConversionQuality(7.5);
    EXPECT_EQ(panel.imageConversionOptions().quality, 7.5) << "kept as given";
    // Changing options in the editor never saves them; only a successful copy does (see below).
    EXPECT_EQ(optionSaves, 0);
}

TEST_F(PanelModelImageConversionTest, PresentingAnotherItemCancelsTheFirstReading)
{
    PanelModel &panel = model();
    panel.open();
    panel.presentImageConversion(*photo);
    panel.presentImageConversion(*other);
    // The new size is set before either reading runs, so the first reading would also report 300 ×
    // 200; an empty source size after it shows its result was dropped, not merely overwritten.
    dimensions = {300, 200};
    general.runNext(); // the first item's reading
    EXPECT_EQ(panel.imageConversionSourceDimensions(), std::nullopt);
    general.runNext();
    EXPECT_EQ(panel.imageConversionTargetID(), other->id());
    EXPECT_EQ(panel.imageConversionSourceDimensions(), (ImageDimensions{300, 200}));

    // Presenting the same item again cancels its own earlier reading too.
    panel.presentImageConversion(*other);
    panel.presentImageConversion(*other);
    // The error is set before both readings run, so both fail; only the second one's message
    // appears.
    dimensionsError = std::make_exception_ptr(ImageConversionError::decodeFailed());
    general.runNext();
    EXPECT_EQ(panel.imageConversionErrorMessage(), std::nullopt);
    general.runNext();
    EXPECT_EQ(panel.imageConversionErrorMessage(), "Quorin could not decode this image.");
    EXPECT_EQ(panel.imageConversionSourceDimensions(), std::nullopt);
    panel.setImageConversionFormat(ImageOutputFormat::heic);
    EXPECT_EQ(panel.imageConversionErrorMessage(), std::nullopt) << "an option change clears the message";
}

TEST_F(PanelModelImageConversionTest, ErrorTextsNameWhatFailed)
{
    // Each known conversion error has its own text, and any other exception falls back to the
    // general one.
    const std::vector<std::pair<std::exception_ptr, QString>> cases{
        {std::make_exception_ptr(ImageConversionError::decodeFailed()), "Quorin could not decode this image."},
        {std::make_exception_ptr(ImageConversionError::noImageRepresentation()),
         "No convertible image representation was found."},
        {std::make_exception_ptr(ImageConversionError::encodeFailed(ImageOutputFormat::jpeg)),
         "Quorin could not create a JPEG image."},
        {std::make_exception_ptr(std::runtime_error("out of memory")), "Quorin could not convert this image."},
    };
    PanelModel &panel = model();
    for (const auto &[error, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        dimensionsError = error;
        panel.presentImageConversion(*photo);
        general.runAll();
        EXPECT_EQ(panel.imageConversionErrorMessage(), message);
    }

    // Loading the representations now fails at once, so the error is reported when presenting,
    // with no reading queued.
    repository.representations = [](const ID<ClipboardItem> &) -> QList<ItemRepresentation> {
        throw PersistenceError::database(QStringLiteral("disk I/O error"));
    };
    // A new model, since the fixture's operations are read when a model is made.
    auto failing = makeModel();
    failing->presentImageConversion(*photo);
    EXPECT_EQ(failing->imageConversionTargetID(), photo->id());
    EXPECT_EQ(failing->imageConversionErrorMessage(), "The original image could not be loaded.");
    EXPECT_EQ(general.pending(), 0u);
}

TEST_F(PanelModelImageConversionTest, ASuccessfulCopyWritesOnlyTheConvertedImageAndCloses)
{
    PanelModel &panel = model();
    panel.open();
    panel.presentImageConversion(*photo);
    general.runAll();
    panel.setImageConversionFormat(ImageOutputFormat::jpeg);
    panel.setImageConversionSize(ImageSizePreset::large);
    // A drag and a search are begun so the successful copy can be seen clearing both.
    panel.beginDraggingItem(photo->id());
    panel.setSearchText(QStringLiteral("photo"));
    // 100 ms is less than the 150 ms debounce, so the search is still waiting when the copy closes
    // the panel.
    clock->advance(100ms);

    panel.copyImageFromEditor(*photo);
    EXPECT_TRUE(panel.isConvertingImage());
    // The time changes before the conversion job runs, and the marked copy time is 3600, which
    // shows it is read after the conversion.
    clock->setNow(at(3600));
    general.runAll();
    // Quality 0.85 is what the options already held, as only format and size were changed.
    const ImageConversionOptions chosen{ImageOutputFormat::jpeg, ImageSizePreset::large, 0.85};
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].second, chosen);
    ASSERT_EQ(writtenPayloads.size(), 1u);
    EXPECT_EQ(writtenPayloads[0].representations,
              (QList<RawRepresentation>{{QString(PasteboardTypeID::jpeg), "converted"}}));
    EXPECT_EQ(savedOptions, chosen);
    EXPECT_EQ(panel.imageConversionOptions(), chosen);
    // Storing gave a count of 1; it stays 1 until the edits executor runs the marking.
    EXPECT_EQ(storedItem(photo->id()).copyCount, 1) << "marked on the edits executor";
    edits.runAll();
    const ClipboardItem touched = storedItem(photo->id());
    EXPECT_EQ(touched.copyCount, 2);
    EXPECT_EQ(touched.lastCopiedAt, at(3600));
    EXPECT_FALSE(panel.isConvertingImage());
    EXPECT_EQ(panel.imageConversionTargetID(), std::nullopt);
    EXPECT_EQ(panel.imageConversionSourceDimensions(), std::nullopt);
    EXPECT_EQ(panel.imageConversionErrorMessage(), std::nullopt);
    EXPECT_EQ(panel.currentDraggedItemID(), std::nullopt);
    EXPECT_EQ(closes, 1);
    // Past the debounce, no search is queued, because closing dropped it.
    clock->advance(1s);
    EXPECT_EQ(search.pending(), 0u) << "the pending search was dropped";
}

TEST_F(PanelModelImageConversionTest, AFailedConversionReopensWithTheOptionsTried)
{
    PanelModel &panel = model();
    panel.open();
    panel.setImageConversionFormat(ImageOutputFormat::heic);
    conversionError = std::make_exception_ptr(ImageConversionError::encodeFailed(ImageOutputFormat::heic));
    panel.copyImageFromEditor(*photo);
    general.runNext();
    EXPECT_FALSE(panel.isConvertingImage());
    EXPECT_EQ(panel.imageConversionTargetID(), photo->id());
    EXPECT_EQ(panel.imageConversionOptions().format, ImageOutputFormat::heic);
    // The options tried are shown, but the saved ones keep the standard PNG format.
    EXPECT_EQ(savedOptions.format, ImageOutputFormat::png);
    EXPECT_EQ(panel.imageConversionErrorMessage(), "Quorin could not create a HEIC image.");
    EXPECT_TRUE(writtenPayloads.empty());
    EXPECT_EQ(storedItem(photo->id()).copyCount, 1);
    EXPECT_EQ(closes, 0);
    // Reopening queued a new reading, which fills in the size and keeps the message.
    general.runAll(); // the new reading shows the size beside the message
    EXPECT_EQ(panel.imageConversionSourceDimensions(), (ImageDimensions{1000, 500}));
    EXPECT_EQ(panel.imageConversionErrorMessage(), "Quorin could not create a HEIC image.");
}

TEST_F(PanelModelImageConversionTest, AnOptimizedCopyUsesTheSavedOptionsAndOpensOnALoadFailure)
{
    savedOptions = {ImageOutputFormat::jpeg, ImageSizePreset::small, 0.6};
    PanelModel &panel = model();
    panel.setImageConversionFormat(ImageOutputFormat::heic);
    // The HEIC choice on the panel is ignored; the optimized copy converts with the saved options.
    panel.copyOptimizedImage(*photo);
    general.runAll();
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].second, savedOptions);
    EXPECT_EQ(closes, 1);

    repository.representations = [](const ID<ClipboardItem> &) -> QList<ItemRepresentation> {
        throw PersistenceError::database(QStringLiteral("disk I/O error"));
    };
    auto failing = makeModel();
    failing->setImageConversionFormat(ImageOutputFormat::heic);
    // When loading fails the editor opens for the item with the saved options and no conversion
    // running or queued.
    failing->copyOptimizedImage(*photo);
    EXPECT_EQ(failing->imageConversionTargetID(), photo->id());
    EXPECT_EQ(failing->imageConversionErrorMessage(), "The original image could not be loaded.");
    EXPECT_EQ(failing->imageConversionOptions(), savedOptions);
    EXPECT_FALSE(failing->isConvertingImage());
    EXPECT_EQ(general.pending(), 0u);
}

TEST_F(PanelModelImageConversionTest, OneConversionAtATimeAndADismissedOneIsDropped)
{
    PanelModel &panel = model();
    panel.open();
    panel.copyImageFromEditor(*photo);
    // While a conversion runs, further copies of any kind are ignored, so one job stays queued.
    panel.copyImageFromEditor(*other); // ignored, not queued
    panel.copyOptimizedImage(*photo);
    panel.copyImageFromEditor(*text);
    EXPECT_EQ(general.pending(), 1u);
    EXPECT_TRUE(panel.isConvertingImage());

    panel.presentImageConversion(*photo);
    // Dismissing ends the conversion; the job still runs below, but nothing is written, saved or
    // closed.
    panel.dismissImageConversion();
    EXPECT_FALSE(panel.isConvertingImage());
    EXPECT_EQ(panel.imageConversionTargetID(), std::nullopt);
    general.runAll();
    EXPECT_TRUE(writtenPayloads.empty());
    EXPECT_EQ(optionSaves, 0);
    EXPECT_EQ(closes, 0);

    // A teardown drops a conversion in the same way.
    panel.copyImageFromEditor(*other);
    panel.teardown();
    general.runAll();
    EXPECT_TRUE(writtenPayloads.empty());
    EXPECT_FALSE(panel.isConvertingImage());
}

TEST_F(PanelModelImageConversionTest, AModelGoneBeforeTheConversionEndsDoesNothing)
{
    // The conversion job is queued, then its model destroyed before it runs; running it afterwards
    // writes nothing and closes nothing.
    model().copyImageFromEditor(*photo);
    destroyModel();
    general.runAll();
    EXPECT_TRUE(writtenPayloads.empty());
    EXPECT_EQ(closes, 0);
}

} // namespace
} // namespace quorin
