// Renders the settings window's panes, its two message boxes, and the tray
// and application icons on a light and a dark tray, in the light and the dark
// palette to PNG files, for looking at (not a test):
//   settings_gallery <folder>
// Runs on the offscreen platform unless a display is named.

#include "SettingsFixture.h"

#include "Settings/OptionCases.h"
#include "SettingsFeature/GeneralPaneTexts.h"
#include "SettingsFeature/SettingsMessageBox.h"
#include "SettingsFeature/SettingsScreen.h"
#include "SettingsFeature/SettingsWindowController.h"
#include "SymbolIcons/BrandTile.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>

using namespace quorin;
using namespace quorin::testing;

namespace {

// Sets the window, base, button, text, mid, placeholder and highlight roles to dark tones with
// light text. Any other role keeps what a default QPalette holds.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Mid, QColor(0x4a, 0x4a, 0x4a));
    palette.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa5));
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    return palette;
}

// The whole pane, not only what the window shows of it.
QImage render(SettingsWindowController &controller, SettingsTab tab)
{
    // Showing the tab and processing events first lets the layout settle, so the scroll area's
    // sizes read below are current.
    controller.show(tab);
    QCoreApplication::processEvents();
    QWidget *window = controller.window();
    QScrollArea *scroll = controller.screen()->scrollArea();
    // How much taller the content is than the viewport, never negative. Content 900 high in a 600
    // viewport gives 300, so the window becomes 560×940 and the grab holds everything.
    const int extra = qMax(0, scroll->widget()->sizeHint().height() - scroll->viewport()->height());
    window->setFixedSize(560, 640 + extra);
    QCoreApplication::processEvents();
    QImage image = window->grab().toImage();
    // Restores the usual size, so every tab starts from the same window.
    window->setFixedSize(560, 640);
    return image;
}

// The Clear History question and the hidden-icon notice, side by side.
QImage messageBoxes()
{
    // Both boxes are grabbed without being shown. The sheet leaves 10 pixels at each edge and
    // between the two boxes.
    SettingsMessageBox clear(SettingsMessageBox::Kind::warning, QStringLiteral("Clear Clipboard History?"),
                             QStringLiteral("Pinned items on pinboards are kept."), QStringLiteral("Clear History"),
                             QStringLiteral("Cancel"));
    SettingsMessageBox hidden(SettingsMessageBox::Kind::information, QStringLiteral("Quorin icon hidden"),
                              menuBarHiddenAlertText(StoredShortcut{9, 4608}), QString(), QStringLiteral("OK"));
    const QImage left = clear.grab().toImage();
    const QImage right = hidden.grab().toImage();
    // Boxes 400×150 and 360×120 give a sheet of 400+360+30 = 790 by 150+20 = 170.
    QImage sheet(left.width() + right.width() + 30, qMax(left.height(), right.height()) + 20,
                 QImage::Format_ARGB32_Premultiplied);
    // The background comes from the current palette, so it differs between the light and dark
    // runs.
    sheet.fill(QApplication::palette().color(QPalette::Mid));
    QPainter painter(&sheet);
    painter.drawImage(10, 10, left);
    painter.drawImage(left.width() + 20, 10, right);
    return sheet;
}

// Each tray style, recording and paused, at 22 pixels and at twice that (a
// doubled screen), then the application icon, on a light and a dark tray.
QImage trayIcons()
{
    constexpr auto styles = allCases<MenuBarIconStyle>();
    constexpr int cell = 52;
    // Left edge of the application icons. With 3 styles it is (3+1)*2*52/2+40 = 248.
    const int iconsLeft = int(styles.size() + 1) * 2 * cell / 2 + 40;
    // Leaves room for icons of 16, 32, 48 and 96 pixels, each followed by a 10-pixel gap.
    const int width = iconsLeft + 16 + 32 + 48 + 96 + 4 * 10;
    // Two trays, each two cells (104 pixels) high: one row of 22-pixel tiles and one of 44-pixel
    // tiles.
    QImage sheet(width, 4 * cell, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    const std::array<QColor, 2> trays{QColor(0xe8, 0xe8, 0xe8), QColor(0x2b, 0x2b, 0x2b)};
    for (size_t row = 0; row < trays.size(); ++row) {
        const int top = int(row) * 2 * cell;
        painter.fillRect(0, top, width, 2 * cell, trays[row]);
        int x = 10;
        for (const int size : {22, 44}) {
            // A 22-pixel tile sits 14 pixels into its tray's first cell, and a 44-pixel tile 4
            // pixels into the second.
            const int y = top + (size == 22 ? 14 : cell + 4);
            int column = x;
            for (const MenuBarIconStyle style : styles) {
                painter.drawImage(column, y, brandTile(size, style));
                // Tiles sit 8 pixels apart: 22-pixel tiles step by 30, 44-pixel tiles by 52.
                column += size + 8;
            }
            // After every style comes one more tile, the clipboard style in its paused state, 8
            // pixels further right.
            painter.drawImage(column + 8, y, brandTile(size, MenuBarIconStyle::clipboard, /*paused=*/true));
        }
        x = iconsLeft;
        for (const int size : {16, 32, 48, 96}) {
            // Centred in the 104-pixel tray: a 48-pixel icon sits at top+28.
            painter.drawPixmap(x, top + (2 * cell - size) / 2, applicationIcon().pixmap(size, size));
            x += size + 10;
        }
    }
    return sheet;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, because that is when the platform is chosen.
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication, which has already removed its own options from argv.
    if (argc < 2) {
        std::fputs("usage: settings_gallery <folder>\n", stderr);
        return 2;
    }
    // Fusion, so the images do not depend on the platform's native style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Makes the folder and its parents. If this fails, the first save fails and the program exits
    // with 1.
    QDir().mkpath(folder.path());
    for (const bool dark : {false, true}) {
        // Set before the fixture and the window are built. The light run uses the style's standard
        // palette.
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        // A fresh fixture for each scheme, so each run starts from a new store in its own
        // temporary folder.
        SettingsFixture fixture;
        fixture.availability = SummaryModelAvailability::deviceNotEligible;
        // Sample data: a stored shortcut, and two ignored IDs of which only one has a display
        // name.
        fixture.hotkeys->stored.insert(QStringLiteral("activatePanel"), StoredShortcut{9, 4608});
        fixture.appNames.insert(QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"));
        fixture.settings.ignoredBundleIDs().set(
            {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("com.bitwarden.desktop")});
        SettingsWindowController controller({
            .model = fixture.modelParameters(),
            .hotkeys = FakeHotkeys::client(fixture.hotkeys),
            .dialogs = FakeDialogs::dialogs(fixture.dialogs),
        });
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Stored before any tab is rendered, so the sync pane shows a server address.
        fixture.settings.setSyncServerURI(QStringLiteral("postgresql://you@sync.example.net/quorin"));
        for (const SettingsTab tab :
             {SettingsTab::general, SettingsTab::shortcuts, SettingsTab::rules, SettingsTab::sync}) {
            // Named settings-<tab>-<scheme>.png, using the tab's raw value.
            const QString file = folder.filePath(QStringLiteral("settings-%1-%2.png").arg(rawValue(tab), scheme));
            // Any failed save stops the program with exit code 1. Files already written stay in
            // place.
            if (!render(controller, tab).save(file))
                return 1;
            std::printf("%s\n", qPrintable(file));
        }
        for (const auto &[name, image] :
             {std::pair{QStringLiteral("dialogs"), messageBoxes()}, std::pair{QStringLiteral("tray"), trayIcons()}}) {
            const QString file = folder.filePath(QStringLiteral("settings-%1-%2.png").arg(name, scheme));
            if (!image.save(file))
                return 1;
            std::printf("%s\n", qPrintable(file));
        }
    }
    return 0;
}
