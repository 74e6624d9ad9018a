// Renders the tab strip, its forms and the snippet editor into PNG files,
// for looking at: chips with one selected, cut titles, a chip and "+" under a
// drag, the new-pinboard form with and without its note, the rename form,
// the delete confirmation, nine pinboards with "⋯", the text preview, and the
// editor with a long text, a blank text and
// its error line. As a test it passes when every image is written. With
// QUORIN_GALLERY_DIR set it writes there, with a contact sheet of them all.
#include "ClientsLive/QuickLook/QuickLookWindow.h"
#include "ContactSheet.h"
#include "PanelFeature/Model/PanelModelFixture.h"
#include "PanelFeature/Popovers/PopoverHost.h"
#include "PanelFeature/SnippetEditor/SnippetEditorWindowController.h"
#include "PanelFeature/Style/PanelMaterial.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "PanelFeature/TabStrip/TabStripView.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace quorin {
namespace {

using namespace quorin::testing;

// Adds to the panel model fixture a helper that saves each screenshot as a PNG and keeps it for
// the contact sheet.
class TabStripGallery : public PanelModelTest {
protected:
    void shoot(const QString &name, QWidget &widget, const QRect &part = {})
    {
        // Delivers pending layout and paint events so the grab shows the state just set, not the
        // one before it.
        QCoreApplication::processEvents();
        // A null rectangle grabs the whole widget, any other grabs only that part of it, such as
        // the strip's band.
        QImage image = (part.isNull() ? widget.grab() : widget.grab(part)).toImage();
        const QString path = QDir(folder).filePath(name + u".png"_qs);
        // A failed save fails the test and leaves shoot before the image is kept; the caller goes
        // on to its next step.
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        images.append({name, image});
    }

    QTemporaryDir temporary;
    // Declared after `temporary`, so the temporary directory already exists when its path is read
    // here; swapping the two members would read the path of an unbuilt directory.
    QString folder =
        qEnvironmentVariableIsSet("QUORIN_GALLERY_DIR") ? qEnvironmentVariable("QUORIN_GALLERY_DIR") : temporary.path();
    // Name and image of every shot in order, laid out later by contactSheet.
    QList<std::pair<QString, QImage>> images;
};

TEST_F(TabStripGallery, WritesEveryImage)
{
    // The folder from the environment may not exist yet, and every save below needs it.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Stored only for its id, which is passed to beginCreate as the dragged item.
    const ClipboardItem alpha = storeText(u"alpha"_qs);
    const Pinboard work = repository.createPinboard(u"Work"_qs, u"#FF3B30"_qs);
    const Pinboard home = repository.createPinboard(u"Home"_qs, u"#34C759"_qs);
    repository.createPinboard(u"Reading"_qs, u"#007AFF"_qs);
    model().reloadPinboards();
    model().selectTab(PanelTab::pinboard(work.id()));

    QWidget panel;
    panel.setPalette(PanelMaterial::palette());
    panel.setAttribute(Qt::WA_WindowPropagation);
    panel.setAutoFillBackground(true);
    // Overrides just the Window colour of the material palette, so the auto-filled background
    // behind the strip is the dark backdrop.
    QPalette backdrop = panel.palette();
    backdrop.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x20));
    panel.setPalette(backdrop);
    panel.setGeometry(100, 300, 1280, 160);
    PopoverHost popovers(panel);
    auto *strip = new TabStripView(
        model(), [](bool) {}, popovers, &panel);
    // The strip is 436 wide from x = 16, ending at 452, inside the 480-wide band that is grabbed.
    strip->setGeometry(16, 0, 436, 48);
    panel.show();
    // Grabbing before the window is exposed can give an image with nothing painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QRect band(0, 0, 480, 48);

    shoot(u"strip-chips"_qs, panel, band);
    // Marks the Home chip and the add button as drop targets, as during a drag, and clears both
    // after the shot so later images show no hover.
    strip->state().setChipTargeted(home.id(), true);
    strip->state().setAddButtonTargeted(true);
    shoot(u"strip-drag-hover"_qs, panel, band);
    strip->state().setChipTargeted(home.id(), false);
    strip->state().setAddButtonTargeted(false);

    // The assertions return only from this lambda, so a missing popover skips its shot while the
    // test goes on.
    const auto popover = [&](const QString &name) {
        ASSERT_TRUE(popovers.current());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popovers.current()));
        shoot(name, *popovers.current());
    };
    // Each begin is paired with its dismiss or cancel before the next, so the host holds one
    // popover at a time and current() is the one just opened.
    strip->state().beginCreate(std::nullopt);
    popover(u"new-pinboard"_qs);
    strip->state().dismissCreate();
    strip->state().beginCreate(alpha.id());
    popover(u"new-pinboard-dragged"_qs);
    strip->state().dismissCreate();
    strip->state().beginRename(strip->chip(PanelTab::pinboard(work.id()))->value());
    popover(u"rename"_qs);
    strip->state().dismissRename();
    strip->state().beginDelete(strip->chip(PanelTab::pinboard(work.id()))->value());
    popover(u"delete-confirmation"_qs);
    strip->state().cancelDelete();

    // Nine pinboards beside the search field of a 1600-pixel screen, the
    // last one selected: the rest wait behind "⋯".
    const QStringList more{u"Groceries"_qs,    u"Invoices"_qs,  u"Travel plans"_qs,
                           u"Design notes"_qs, u"Addresses"_qs, u"Snippets"_qs};
    const QStringList colours{u"#FF9500"_qs, u"#FFCC00"_qs, u"#00C7BE"_qs, u"#5856D6"_qs, u"#AF52DE"_qs, u"#FF2D55"_qs};
    std::optional<Pinboard> last;
    for (qsizetype i = 0; i < more.size(); ++i)
        last = repository.createPinboard(more[i], colours[i]);
    model().reloadPinboards();
    model().selectTab(PanelTab::pinboard(last->id()));
    // Widened to 596 for the shot of nine pinboards and put back to 436 with Work selected, so the
    // following shot is made at the usual width.
    strip->setGeometry(16, 0, 596, 48);
    shoot(u"strip-nine-pinboards"_qs, panel, QRect(0, 0, 640, 48));
    strip->setGeometry(16, 0, 436, 48);
    model().selectTab(PanelTab::pinboard(work.id()));

    // Twelve more long names bring the total to 21 pinboards, far more than the 436-pixel strip
    // shows, so titles are cut.
    for (int i = 0; i < 12; ++i)
        repository.createPinboard(u"A rather long pinboard name %1"_qs.arg(i), u"#AF52DE"_qs);
    model().reloadPinboards();
    shoot(u"strip-cut-titles"_qs, panel, band);

    // The preview of a text, in the panel's look.
    {
        // Written to the temporary directory, not to `folder`, so the note never lands among the
        // gallery images.
        const QString path = QDir(temporary.path()).filePath(u"note.txt"_qs);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Invoice 42 for the March order\n\nDue Friday, 14:00. Send the signed copy to the accounts "
                   "team and keep the reference number for the bank transfer.\n\nThank you!\n");
        file.close();
        QuickLookWindow preview;
        preview.setLook(PanelMaterial::palette(), PanelTheme::font(13));
        // The spy is made before showItem, so a contentShown sent during the call is still
        // counted.
        QSignalSpy shown(&preview, &QuickLookWindow::contentShown);
        preview.showItem(QuickLookItem{.path = path, .title = u"Invoice 42"_qs});
        ASSERT_TRUE(shown.wait(30'000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        shoot(u"text-preview"_qs, preview);
    }

    SnippetEditorWindowController editor;
    // Builds an unsaved text item with a default id; both length fields take text.size().
    const auto item = [](const QString &text, std::optional<QString> name) {
        return ClipboardItem(ID<ClipboardItem>(), u"hash"_qs, ContentKind::text, std::nullopt, std::move(name),
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, text,
                             text.size(), text.size(), std::nullopt, QDateTime(), QDateTime(), 1);
    };
    QString longText;
    for (int line = 1; line <= 400; ++line)
        longText += u"%1. The quick brown fox jumps over the lazy dog, and on it goes again.\n"_qs.arg(line);
    // The save handler answers false, so clicking Save shows the editor's error line in the next
    // shot.
    editor.present(
        item(longText, u"Release notes"_qs),
        [](const ClipboardItem &, const QString &) { return QtFuture::makeReadyFuture(false); }, [] {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.window()));
    shoot(u"editor-long-text"_qs, *editor.window());
    editor.saveButton()->click();
    shoot(u"editor-error"_qs, *editor.window());
    // Presents again on the same controller, now with whitespace only and no name, and a save
    // handler that answers true.
    editor.present(
        item(u" \n "_qs, std::nullopt),
        [](const ClipboardItem &, const QString &) { return QtFuture::makeReadyFuture(true); }, [] {});
    shoot(u"editor-blank"_qs, *editor.window());
    editor.window()->close();
    // Closes any popover still shown without the signals a normal dismissal sends.
    popovers.closeQuietly();

    // Without the variable the images lie in the temporary directory and no contact sheet is made.
    if (!qEnvironmentVariableIsSet("QUORIN_GALLERY_DIR"))
        return;
    // A contact sheet, three to a row.
    ASSERT_TRUE(contactSheet(images, 3, QSize(540, 400), QColor(60, 60, 60), false)
                    .save(QDir(folder).filePath(u"tab-strip-sheet.png"_qs)));
}

} // namespace
} // namespace quorin
