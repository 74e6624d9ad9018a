#include "AppFeature/StatusItemController.h"
#include "CaptureFeature/PasteboardMonitor.h"
#include "Core/ManualClock.h"
#include "SymbolIcons/StatusIcon.h"
#include "support/FakePasteboard.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using testing::FakePasteboard;

class StatusItemControllerTest : public ::testing::Test {
protected:
    QStringList menuTexts()
    {
        QStringList texts;
        for (const QAction *action : controller.menu().actions())
            texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }
    QAction *menuItem(const QString &prefix)
    {
        for (QAction *action : controller.menu().actions()) {
            if (action->text().startsWith(prefix))
                return action;
        }
        return nullptr;
    }

    QTemporaryDir folder;
    SettingsStore settings{
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat)};
    PasteboardMonitor monitor{PasteboardMonitor::Parameters{
        .clock = std::make_shared<ManualClock>(),
        .interval = 500ms,
        .pasteboard = FakePasteboard::client(std::make_shared<FakePasteboard>()),
        .initiallyPaused = false,
        .onCapture = [](const RawCapture &) { return QtFuture::makeReadyFuture(); },
    }};
    int panelToggles = 0;
    int settingsShown = 0;
    std::optional<StoredShortcut> activatePanel = StoredShortcut{9, 4608};
    bool activatePanelTaken = false;
    StatusItemController controller{StatusItemController::Parameters{
        .monitor = &monitor,
        .settings = settings,
        .onOpenPanel = [this] { ++panelToggles; },
        .onOpenSettings = [this] { ++settingsShown; },
        .activatePanelShortcut = [this] { return activatePanel; },
        .activatePanelShortcutTaken = [this] { return activatePanelTaken; },
    }};
};

TEST_F(StatusItemControllerTest, MenuEntriesWithTheirKeyHints)
{
    EXPECT_EQ(menuTexts(), (QStringList{"Open Panel\tSuper+Shift+V", "---", "Pause Recording", "Settings…\tCtrl+,",
                                        "---", "Quit Quorin\tCtrl+Q"}));
    menuItem("Open Panel")->trigger();
    menuItem("Settings")->trigger();
    EXPECT_EQ(panelToggles, 1);
    EXPECT_EQ(settingsShown, 1);
}

TEST_F(StatusItemControllerTest, TheOpenPanelHintIsTheStoredShortcutReadWhenTheMenuOpens)
{
    activatePanel = StoredShortcut{45, 2304};
    Q_EMIT controller.menu().aboutToShow();
    EXPECT_EQ(menuItem("Open Panel")->text(), QStringLiteral("Open Panel\tCtrl+Alt+N"));
    activatePanel.reset();
    Q_EMIT controller.menu().aboutToShow();
    EXPECT_EQ(menuItem("Open Panel")->text(), QStringLiteral("Open Panel"));
}

TEST_F(StatusItemControllerTest, AShortcutAnotherApplicationHoldsIsToldAsTakenUntilItIsFree)
{
    activatePanelTaken = true;
    controller.activatePanelShortcutTakenChanged();
    EXPECT_EQ(menuItem("Open Panel")->text(), QStringLiteral("Open Panel\tSuper+Shift+V is taken"));
    // The user picks another key, which Quorin gets.
    activatePanel = StoredShortcut{45, 2304};
    activatePanelTaken = false;
    controller.activatePanelShortcutTakenChanged();
    EXPECT_EQ(menuItem("Open Panel")->text(), QStringLiteral("Open Panel\tCtrl+Alt+N"));
    // Taken again while the menu is closed: told when it opens.
    activatePanelTaken = true;
    Q_EMIT controller.menu().aboutToShow();
    EXPECT_EQ(menuItem("Open Panel")->text(), QStringLiteral("Open Panel\tCtrl+Alt+N is taken"));

    // With the icon switched off, a taken key leaves only the icon to open Quorin.
    settings.showMenuBarIcon().set(false);
    activatePanelTaken = false;
    controller.activatePanelShortcutTakenChanged();
    EXPECT_FALSE(controller.trayIcon().isVisible());
    activatePanelTaken = true;
    controller.activatePanelShortcutTakenChanged();
    EXPECT_TRUE(controller.trayIcon().isVisible());
    EXPECT_FALSE(settings.showMenuBarIcon().get());
}

TEST_F(StatusItemControllerTest, WithoutIconAndShortcutTheIconShowsForThisRunOnly)
{
    struct Case {
        bool showIcon;
        bool shortcutStored;
        bool visible;
        bool taken = false;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, true}, Case{false, true, false},
                         Case{false, false, true}, Case{false, true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.showIcon << c.shortcutStored << c.taken);
        settings.showMenuBarIcon().set(c.showIcon);
        const std::optional<StoredShortcut> stored =
            c.shortcutStored ? std::optional(StoredShortcut{9, 4608}) : std::nullopt;
        StatusItemController tray(StatusItemController::Parameters{
            .monitor = &monitor,
            .settings = settings,
            .onOpenPanel = [] {},
            .onOpenSettings = [] {},
            .activatePanelShortcut = [stored] { return stored; },
            .activatePanelShortcutTaken = [c] { return c.taken; },
        });
        EXPECT_EQ(tray.trayIcon().isVisible(), c.visible);
        EXPECT_EQ(settings.showMenuBarIcon().get(), c.showIcon);
        if (!c.showIcon && !c.shortcutStored) {
            // Later changes are followed as usual.
            settings.showMenuBarIcon().set(true);
            settings.showMenuBarIcon().set(false);
            EXPECT_FALSE(tray.trayIcon().isVisible());
        }
    }
}

TEST_F(StatusItemControllerTest, AClickTogglesThePanelAndAMenuClickLeavesItAlone)
{
    controller.handleActivation(QSystemTrayIcon::Trigger, Qt::NoModifier);
    EXPECT_EQ(panelToggles, 1);

    controller.handleActivation(QSystemTrayIcon::Context, Qt::NoModifier); // the tray shows the menu
    controller.handleActivation(QSystemTrayIcon::DoubleClick, Qt::NoModifier);
    EXPECT_EQ(panelToggles, 1);
    EXPECT_EQ(controller.trayIcon().contextMenu(), &controller.menu());

    controller.handleActivation(QSystemTrayIcon::Trigger, Qt::MetaModifier);
    EXPECT_EQ(panelToggles, 1);
    EXPECT_TRUE(controller.menu().isVisible());
    controller.menu().hide();
}

TEST_F(StatusItemControllerTest, PauseTogglesTheMonitorAndIsStoredForTheNextStart)
{
    controller.pauseItem().trigger();
    EXPECT_TRUE(monitor.isPaused());
    EXPECT_TRUE(settings.pauseRecording().get());
    EXPECT_EQ(controller.pauseItem().text(), QStringLiteral("Resume Recording"));
    EXPECT_TRUE(controller.pauseItem().isChecked());

    controller.pauseItem().trigger();
    EXPECT_FALSE(monitor.isPaused());
    EXPECT_FALSE(settings.pauseRecording().get());
    EXPECT_EQ(controller.pauseItem().text(), QStringLiteral("Pause Recording"));
    EXPECT_FALSE(controller.pauseItem().isChecked());

    // Changed elsewhere: the entry is brought up to date when the menu opens.
    monitor.setPaused(true);
    Q_EMIT controller.menu().aboutToShow();
    EXPECT_EQ(controller.pauseItem().text(), QStringLiteral("Resume Recording"));
}

TEST_F(StatusItemControllerTest, TheIconFollowsItsPreferences)
{
    EXPECT_TRUE(controller.trayIcon().isVisible());
    settings.showMenuBarIcon().set(false);
    EXPECT_FALSE(controller.trayIcon().isVisible());
    settings.showMenuBarIcon().set(true);
    EXPECT_TRUE(controller.trayIcon().isVisible());

    const qint64 before = controller.trayIcon().icon().cacheKey();
    settings.menuBarIconStyle().set(MenuBarIconStyle::paperclip);
    EXPECT_NE(controller.trayIcon().icon().cacheKey(), before);
}

TEST_F(StatusItemControllerTest, TheIconIsAWhiteGlyphOnTheBrandTileGreyedWhilePausedWhateverThePalette)
{
    const auto drawn = [&] {
        return controller.trayIcon().icon().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QPalette original = QApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark = original;
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));

    for (const MenuBarIconStyle style : {MenuBarIconStyle::clipboard, MenuBarIconStyle::monogram}) {
        SCOPED_TRACE(int(style));
        settings.menuBarIconStyle().set(style);
        QApplication::setPalette(light);
        const QImage onLight = drawn();
        QApplication::setPalette(dark);
        EXPECT_EQ(drawn(), onLight);
        ASSERT_EQ(onLight.size(), QSize(22, 22));
        EXPECT_EQ(qAlpha(onLight.pixel(0, 0)), 0);                                  // the rounded corner
        EXPECT_EQ(QColor(onLight.pixel(2, 11)), QColor(QStringLiteral("#0A84FF"))); // the tile
        int white = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x)
                white += onLight.pixel(x, y) == qRgb(255, 255, 255);
        EXPECT_GT(white, 20); // the glyph

        monitor.setPaused(true);
        EXPECT_EQ(QColor(drawn().pixel(2, 11)), QColor(QStringLiteral("#8E8E93")));
        monitor.setPaused(false);
        EXPECT_EQ(drawn(), onLight);
    }
    QApplication::setPalette(original);
}

TEST(StatusIcon, TheGlyphCutsItsHolesAndStandsInForMissingSymbols)
{
    const QImage glyph = clipboardGlyph(36, Qt::black);
    ASSERT_EQ(glyph.size(), QSize(36, 36));
    const auto alphaAt = [&](double x, double yFromBottom) {
        return qAlpha(glyph.pixel(int(x * 2), int((18 - yFromBottom) * 2)));
    };
    EXPECT_EQ(alphaAt(4.8, 4.0), 255);   // the board
    EXPECT_EQ(alphaAt(9.0, 14.25), 0);   // the hole in the clip
    EXPECT_EQ(alphaAt(9.0, 9.05), 0);    // the upper text line
    EXPECT_EQ(alphaAt(7.0, 6.25), 0);    // the lower text line
    EXPECT_EQ(alphaAt(11.5, 6.25), 255); // the lower line is shorter
    EXPECT_EQ(alphaAt(1.0, 1.0), 0);     // outside

    for (const MenuBarIconStyle style :
         {MenuBarIconStyle::clipboard, MenuBarIconStyle::stack, MenuBarIconStyle::paperclip, MenuBarIconStyle::bolt,
          MenuBarIconStyle::command, MenuBarIconStyle::monogram}) {
        SCOPED_TRACE(int(style));
        const QIcon icon = statusIcon(style, Qt::darkRed);
        const QImage image = icon.pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image.size(), QSize(18, 18));
        // Drawn in the given colour only.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 255) {
                    EXPECT_EQ(QColor(pixel), QColor(Qt::darkRed));
                }
            }
        }
        // A symbol the theme lacks shows the glyph.
        if (symbolGlyph(style, 18, Qt::darkRed).isNull()) {
            EXPECT_EQ(image, clipboardGlyph(18, Qt::darkRed));
        }
    }
}

TEST(StatusIcon, CommandAndMonogramShowTheirOwnSymbolsNotTheClipboard)
{
    for (const MenuBarIconStyle style : {MenuBarIconStyle::command, MenuBarIconStyle::monogram}) {
        SCOPED_TRACE(int(style));
        const QImage glyph = symbolGlyph(style, 18, Qt::black);
        ASSERT_FALSE(glyph.isNull());
        const QImage image =
            statusIcon(style, Qt::black).pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_NE(image, clipboardGlyph(18, Qt::black));
        EXPECT_EQ(image, glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // The two glyphs differ from each other.
    EXPECT_NE(symbolGlyph(MenuBarIconStyle::command, 18, Qt::black),
              symbolGlyph(MenuBarIconStyle::monogram, 18, Qt::black));
}

} // namespace
} // namespace quorin
