// Renders the panel's content into PNG files, for looking at: the header and
// the cards of the four main kinds in both layouts, the empty states, an
// image card's menu with the transform submenu of a text card beside it,
// and each form, the image form while reading, ready, converting and after
// a failure. As a test it passes when every image is written. With
// QUORIN_GALLERY_DIR set it writes there, with a contact sheet of them all.
#include "ContactSheet.h"
#include "Menus/ModelMenu.h"
#include "PanelFeature/Popovers/ImageConversionForm.h"
#include "PanelFeature/Popovers/PopoverHost.h"
#include "PanelFeature/Strip/PanelRootView.h"
#include "PanelFeature/Style/PanelMaterial.h"

#include "PanelFeature/Model/PanelModelFixture.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace quorin::testing;

// The model fixture with a root view built on it, plus the folder and the named images each save
// collects for the contact sheet.
class PanelRootGallery : public PanelModelTest {
protected:
    std::unique_ptr<PanelRootView> makeRoot(PanelCardLayout layout)
    {
        // Every loader returns nothing except the thumbnail, which hands back the fixture's PNG,
        // so only image cards show a picture; the network and decoding executors come from the
        // fixture's queues, which settle drains.
        auto root = std::make_unique<PanelRootView>(PanelRootView::Inputs{
            .model = &model(),
            .cardLayout = layout,
            .appIcon = [](const std::optional<QString> &, double, double) { return std::optional<QImage>(); },
            .favicon = [](const QString &) { return std::optional<QByteArray>(); },
            .linkImage = [](const QUrl &, const std::optional<QUrl> &) { return std::optional<QByteArray>(); },
            .thumbnail = [this](const ID<ClipboardItem> &) { return thumbnail; },
            .dragProvider = [](const ClipboardItem &) { return std::make_unique<QMimeData>(); },
            .onDragStarted = {},
            .onQuickLook = {},
            .onShowInterpretationDetails = {},
            .onEditSnippet = {},
            .onInlineEditorChanged = {},
            .clock = clock,
            .quickPasteModifier = [] { return QuickPasteModifier::command; },
            .network = network.executor(),
            .decoding = general.executor(),
        });
        // Placed at the same spot in both layouts, with the expanded one 20 pixels taller.
        root->setGeometry(0, 400, 1280, layout == PanelCardLayout::standard ? 360 : 380);
        root->show();
        return root;
    }

    void settle()
    {
        // Delivers before and after draining the queues, so results the work posts while running
        // are delivered before anything is drawn.
        deliver();
        search.runAll();
        general.runAll();
        network.runAll();
        deliver();
        QCoreApplication::processEvents();
    }

    // The panel as the window shows it: its solid fill, then the view.
    static QImage panelImage(QWidget &root)
    {
        // Rendered at twice the view's size, the same pixel ratio the card gallery uses.
        QImage image(root.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        QPainter painter(&image);
        PanelMaterial::paint(painter, QRectF(QPointF(0, 0), root.size()), false, 0);
        // Without DrawWindowBackground, so the view's own background does not cover the material
        // painted first.
        root.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    static QImage popupImage(QWidget &popup)
    {
        QImage image = popup.grab().toImage();
        return image;
    }

    // Writes the image under its name and keeps it for the contact sheet, in the order the images
    // were taken.
    void save(const QString &name, const QImage &image)
    {
        const QString path = QDir(folder).filePath(name + u".png"_qs);
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        images.append({name, image});
    }

    void SetUp() override
    {
        folder = qEnvironmentVariableIsSet("QUORIN_GALLERY_DIR") ? qEnvironmentVariable("QUORIN_GALLERY_DIR")
                                                                 : temporary.path();
        ASSERT_TRUE(QDir().mkpath(folder));
        // The thumbnail is made once per test: an 800 by 500 solid picture encoded to PNG bytes in
        // memory.
        thumbnail = [] {
            QImage picture(800, 500, QImage::Format_RGB32);
            picture.fill(QColor(70, 140, 200));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            return bytes;
        }();
    }

    QTemporaryDir temporary;
    QString folder;
    std::optional<QByteArray> thumbnail;
    QList<std::pair<QString, QImage>> images;
};

TEST_F(PanelRootGallery, WritesEveryImage)
{
    // An empty reading registered for the colour text, so that clip is stored without one.
    interpretations[u"#FF8800"_qs] = std::nullopt;
    // The picks below depend on this order: the visible list is expected to show the last stored
    // text at index 0 and the first stored image at index 3.
    store(image());
    storeText(u"http://localhost/articles/panel?utm_source=mail"_qs);
    storeText(u"#FF8800"_qs);
    storeText(u"The quarterly report is due on Friday; the numbers are in the shared folder."_qs);
    // This board is kept for the empty pinboard tab later; the second one only adds an entry to
    // the menus.
    const Pinboard board = repository.createPinboard(u"Work"_qs, u"#34C759"_qs);
    repository.createPinboard(u"R&D"_qs, u"#AF52DE"_qs);

    for (const PanelCardLayout layout : {PanelCardLayout::standard, PanelCardLayout::expanded}) {
        // A root per layout; the next pass's assignment destroys the previous one.
        auto root = makeRoot(layout);
        model().open();
        settle();
        save(layout == PanelCardLayout::standard ? u"panel-standard"_qs : u"panel-expanded"_qs, panelImage(*root));
    }

    auto root = makeRoot(PanelCardLayout::standard);
    model().open();
    settle();
    const QList<ClipboardItem> items = model().visibleItems();
    const ClipboardItem text = items.at(0);
    const ClipboardItem picture = items.at(3);

    // Menus: an image card's, and a text card's transform submenu.
    {
        ModelMenu menu(root->cardMenu(picture), PanelMaterial::palette());
        menu.popup(QPoint(100, 100));
        QCoreApplication::processEvents();
        save(u"menu-image"_qs, popupImage(menu));
        menu.close();
        ModelMenu textMenu(root->cardMenu(text), PanelMaterial::palette());
        textMenu.popup(QPoint(100, 100));
        QCoreApplication::processEvents();
        QMenu *transforms = nullptr;
        // The transform submenu is found by its action's text; the test stops if it is missing.
        for (QAction *action : textMenu.actions())
            if (action->menu() && action->iconText() == u"Paste with Transform"_qs)
                transforms = action->menu();
        ASSERT_TRUE(transforms);
        transforms->popup(QPoint(400, 100));
        QCoreApplication::processEvents();
        // The first transform entry has a submenu of its own, shown as the third panel.
        QMenu *cases = transforms->actions().front()->menu();
        cases->popup(QPoint(600, 100));
        QCoreApplication::processEvents();
        // The three popups are placed side by side: width is the sum of theirs, height the
        // tallest, with the dark fill behind the shorter ones.
        const QImage parts[] = {popupImage(textMenu), popupImage(*transforms), popupImage(*cases)};
        QImage joined(QSize(parts[0].width() + parts[1].width() + parts[2].width(),
                            std::max({parts[0].height(), parts[1].height(), parts[2].height()})),
                      QImage::Format_ARGB32_Premultiplied);
        joined.fill(QColor(30, 30, 30));
        QPainter painter(&joined);
        int x = 0;
        for (const QImage &part : parts) {
            painter.drawImage(x, 0, part);
            x += part.width();
        }
        painter.end();
        save(u"menu-transforms"_qs, joined);
        cases->close();
        transforms->close();
        textMenu.close();
    }

    // The forms.
    const auto entry = [&](const ClipboardItem &item, const QStringList &path) {
        const QList<MenuEntry> menu = root->cardMenu(item);
        const MenuEntry *found = findMenuEntry(menu, path);
        ASSERT_TRUE(found);
        found->action();
        deliver();
        QCoreApplication::processEvents();
    };
    entry(text, {QString::fromUtf8("Name Snippet…")});
    ASSERT_TRUE(root->popovers().current());
    save(u"form-naming"_qs, popupImage(*root->popovers().current()));
    root->popovers().dismiss();
    entry(text, {u"Add to Pinboard"_qs, QString::fromUtf8("New Pinboard…")});
    ASSERT_TRUE(root->popovers().current());
    save(u"form-new-pinboard"_qs, popupImage(*root->popovers().current()));
    root->popovers().dismiss();

    // Set before the image form opens; its first picture is taken while the reading is still
    // queued on the general executor.
    dimensions = {4000, 3000};
    entry(picture, {QString::fromUtf8("Copy Image As…")});
    PopoverWindow *conversion = root->popovers().current();
    ASSERT_TRUE(conversion);
    save(u"form-image-reading"_qs, popupImage(*conversion));
    // Draining the general executor finishes the reading, so the next picture shows the form
    // ready.
    general.runAll();
    QCoreApplication::processEvents();
    model().setImageConversionFormat(ImageOutputFormat::jpeg);
    QCoreApplication::processEvents();
    save(u"form-image-ready"_qs, popupImage(*conversion));
    // The default button starts the conversion; the picture is taken before the general executor
    // runs it.
    conversion->defaultButton()->click();
    QCoreApplication::processEvents();
    save(u"form-image-converting"_qs, popupImage(*conversion));
    // The error is set before the queued conversion runs, so it fails; the form must stay the
    // current popover to show the failure.
    conversionError = std::make_exception_ptr(std::runtime_error("no encoder"));
    general.runAll();
    QCoreApplication::processEvents();
    ASSERT_EQ(root->popovers().current(), conversion);
    save(u"form-image-failed"_qs, popupImage(*conversion));
    root->popovers().dismiss();

    // The empty states.
    model().setSearchText(u"nothing like it"_qs);
    // The clock is moved on before settling, so the search for a text that matches nothing runs
    // and the empty search state is drawn.
    clock->advance(200ms);
    settle();
    save(u"empty-search"_qs, panelImage(*root));
    model().selectTab(PanelTab::pinboard(board.id()));
    settle();
    save(u"empty-pinboard"_qs, panelImage(*root));
    // The old root goes before the history is cleared; a new one opened on the history tab then
    // draws the empty history.
    root.reset();
    repository.clearHistory(false);
    root = makeRoot(PanelCardLayout::standard);
    model().selectTab(PanelTab::history());
    model().open();
    settle();
    save(u"empty-history"_qs, panelImage(*root));

    // Without the variable the images went to the temporary folder, so no contact sheet is made.
    if (!qEnvironmentVariableIsSet("QUORIN_GALLERY_DIR"))
        return;
    // A contact sheet, three to a row.
    ASSERT_TRUE(contactSheet(images, 3, QSize(660, 230), QColor(30, 30, 30))
                    .save(QDir(folder).filePath(u"panel-contact-sheet.png"_qs)));
}

} // namespace
} // namespace quorin
