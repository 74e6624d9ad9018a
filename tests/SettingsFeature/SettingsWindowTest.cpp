#include "SettingsFixture.h"

#include "SettingsFeature/BrandTabBar.h"
#include "SettingsFeature/RulesPane.h"
#include "SettingsFeature/SettingRow.h"
#include "SettingsFeature/SettingsBranding.h"
#include "SettingsFeature/SettingsMessageBox.h"
#include "SettingsFeature/SettingsScreen.h"
#include "SettingsFeature/SettingsWindowController.h"
#include "SymbolIcons/HexColor.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace quorin::testing {
namespace {

TEST(SettingsBranding, HexColoursFollowTheRuleAndFallBackToGray)
{
    const QColor gray(142, 142, 147);
    struct Case {
        const char *text;
        QColor expected;
    };
    const std::vector<Case> cases{
        {"#0A84FF", QColor(10, 132, 255)},
        {"#FFF", QColor(255, 255, 255)},
        {"#FF000080", QColor(255, 0, 0, 128)},
        {"#12345", gray},
        {"#GGGGGG", gray},
        {"#", gray},
        {"", gray},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(colorFromHex(QString::fromLatin1(c.text), gray).rgba(), c.expected.rgba());
    }
    EXPECT_EQ(Brand::blue().rgba(), QColor(10, 132, 255).rgba());
}

TEST(SettingsBranding, TheVersionLineNamesTheBuildOnlyWhenItDiffers)
{
    EXPECT_EQ(versionText(QStringLiteral("2.1"), QStringLiteral("57")), QStringLiteral("Version 2.1 (57)"));
    EXPECT_EQ(versionText(QStringLiteral("2.1"), QStringLiteral("2.1")), QStringLiteral("Version 2.1"));
    EXPECT_EQ(versionText(QString(), QStringLiteral("7")), QStringLiteral("Version 1.0 (7)"));
    EXPECT_EQ(versionText(QStringLiteral("0.1.0"), QString()), QStringLiteral("Version 0.1.0"));
}

TEST(SettingsTab, FourTabsInOrderParsedByTheirExactRawValues)
{
    EXPECT_EQ(allCases<SettingsTab>(),
              (std::array{SettingsTab::general, SettingsTab::shortcuts, SettingsTab::rules, SettingsTab::sync}));
    EXPECT_EQ(fromRawValue<SettingsTab>(u"rules"), SettingsTab::rules);
    EXPECT_EQ(fromRawValue<SettingsTab>(u"General"), std::nullopt);
    EXPECT_EQ(fromRawValue<SettingsTab>(u" sync"), std::nullopt);
    EXPECT_EQ(title(SettingsTab::shortcuts), QStringLiteral("Shortcuts"));
    EXPECT_EQ(rawValue(SettingsTab::sync), QStringLiteral("sync"));
}

TEST(SettingsWindow, CtrlWClosesAndCtrlQQuitsOnlyInTheActiveSettingsWindowWithExactlyCtrl)
{
    constexpr quint32 lock = 0x2;
    struct Case {
        const char *name;
        bool active;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 native;
        SettingsWindowKey action;
    };
    constexpr auto none = SettingsWindowKey::none;
    constexpr auto close = SettingsWindowKey::close;
    constexpr auto quit = SettingsWindowKey::quit;
    const std::vector<Case> cases{
        {"Ctrl+W", true, Qt::Key_W, Qt::ControlModifier, 0x4, close},
        {"Ctrl+Q", true, Qt::Key_Q, Qt::ControlModifier, 0x4, quit},
        {"Ctrl+Shift+W", true, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, 0, none},
        {"Ctrl+Shift+Q", true, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, 0, none},
        {"Ctrl+Alt+W", true, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, 0, none},
        {"Ctrl+Super+W", true, Qt::Key_W, Qt::ControlModifier | Qt::MetaModifier, 0, none},
        {"Ctrl+W with Caps Lock", true, Qt::Key_W, Qt::ControlModifier, 0x4 | lock, none},
        {"Ctrl+Q with Caps Lock", true, Qt::Key_Q, Qt::ControlModifier, 0x4 | lock, none},
        {"keypad W", true, Qt::Key_W, Qt::ControlModifier | Qt::KeypadModifier, 0, none},
        {"group switch", true, Qt::Key_W, Qt::ControlModifier | Qt::GroupSwitchModifier, 0, none},
        {"another window", false, Qt::Key_W, Qt::ControlModifier, 0, none},
        {"Ctrl+Q in another window", false, Qt::Key_Q, Qt::ControlModifier, 0, none},
        {"Ctrl+E", true, Qt::Key_E, Qt::ControlModifier, 0, none},
        {"plain W", true, Qt::Key_W, Qt::NoModifier, 0, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settingsWindowKey(c.active, c.key, c.modifiers, c.native), c.action);
    }
}

TEST(SettingsMessageBox, TheWholeTitleTheDestructiveButtonInRedAndCancelAsTheDefault)
{
    const QString title = QStringLiteral("Clear Clipboard History?");
    SettingsMessageBox box(SettingsMessageBox::Kind::warning, title, QStringLiteral("Pinned items are kept."),
                           QStringLiteral("Clear History"), QStringLiteral("Cancel"));
    EXPECT_EQ(box.windowTitle(), title);
    // Room for the title in a title bar (its buttons take about 100 pixels).
    EXPECT_GE(box.width(), QFontMetrics(box.font()).horizontalAdvance(title) + 160);
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    ASSERT_NE(box.destructiveButton(), nullptr);
    EXPECT_EQ(box.destructiveButton()->palette().color(QPalette::ButtonText), Accent::red());
    EXPECT_TRUE(box.dismissButton()->isDefault());
    EXPECT_FALSE(box.destructiveButton()->isDefault());

    box.show();
    box.destructiveButton()->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    box.show();
    box.dismissButton()->click();
    EXPECT_EQ(box.result(), QDialog::Rejected);

    SettingsMessageBox notice(SettingsMessageBox::Kind::information, QStringLiteral("Quorin icon hidden"),
                              QStringLiteral("Text."), QString(), QStringLiteral("OK"));
    EXPECT_EQ(notice.destructiveButton(), nullptr);
}

class SettingsWindowControllerTest : public ::testing::Test {
protected:
    SettingsFixture fixture;
    SettingsWindowController controller{{
        .model = fixture.modelParameters(),
        .hotkeys = FakeHotkeys::client(fixture.hotkeys),
        .dialogs = FakeDialogs::dialogs(fixture.dialogs),
    }};
};

TEST_F(SettingsWindowControllerTest, ShowRefreshesInOrderAndAlwaysLandsOnGeneral)
{
    EXPECT_EQ(controller.window(), nullptr);
    controller.show(SettingsTab::rules);
    EXPECT_EQ(controller.model().selectedTab(), SettingsTab::rules);
    fixture.refreshes.clear();
    controller.show();
    // The pane's own refresh of the availability may follow.
    ASSERT_GE(fixture.refreshes.size(), 2);
    EXPECT_EQ(fixture.refreshes.mid(0, 2), (QStringList{QStringLiteral("launch"), QStringLiteral("summary")}));
    EXPECT_EQ(controller.model().selectedTab(), SettingsTab::general);
    EXPECT_EQ(controller.model().summaryAvailability(), SummaryModelAvailability::deviceNotEligible);
}

TEST_F(SettingsWindowControllerTest, OneWindowOneFilterAndOnlyAHiddenWindowIsCentredAgain)
{
    controller.show();
    QWidget *const window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(window->size(), QSize(560, 640));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred, give or take the frame.
    const auto centred = [&] { return (window->geometry().center() - available.center()).manhattanLength() <= 40; };
    EXPECT_TRUE(centred());

    // A visible window keeps its place.
    window->move(10, 20);
    controller.show();
    EXPECT_EQ(window->pos(), QPoint(10, 20));
    // A hidden one is centred again.
    window->close();
    EXPECT_FALSE(window->isVisible());
    controller.show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(centred());
    for (int i = 0; i < 5; ++i)
        controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(controller.windowsBuilt(), 1);
    EXPECT_TRUE(controller.isFilterInstalled());
}

TEST_F(SettingsWindowControllerTest, TabsChangeAtOnceFromOutsideAndSlideOnAClick)
{
    controller.show();
    SettingsScreen *screen = controller.screen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));

    controller.model().setSelectedTab(SettingsTab::shortcuts);
    EXPECT_FALSE(screen->tabBar()->isAnimating());
    EXPECT_EQ(screen->tabBar()->selection(), SettingsTab::shortcuts);

    const QPoint rules = screen->tabBar()->cellRect(SettingsTab::rules).center().toPoint();
    QTest::mouseClick(screen->tabBar(), Qt::LeftButton, {}, rules);
    EXPECT_EQ(controller.model().selectedTab(), SettingsTab::rules);
    EXPECT_TRUE(screen->tabBar()->isAnimating());
}

TEST_F(SettingsWindowControllerTest, AListSelectionIsGoneAfterSwitchingAwayAndBack)
{
    fixture.settings.ignoredBundleIDs().set({QStringLiteral("a"), QStringLiteral("b")});
    controller.show(SettingsTab::rules);
    auto *pane = qobject_cast<RulesPane *>(controller.screen()->pane());
    ASSERT_NE(pane, nullptr);
    pane->list()->item(0)->setSelected(true);
    EXPECT_EQ(pane->selection().size(), 1);
    controller.model().setSelectedTab(SettingsTab::general);
    controller.model().setSelectedTab(SettingsTab::rules);
    pane = qobject_cast<RulesPane *>(controller.screen()->pane());
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->selection().isEmpty());
}

// A platform theme's fonts (qt6ct's defaults, larger than the rows' titles)
// reach no control of a row: each shows its text as large as the row's title,
// unless it has a text style of its own.
TEST_F(SettingsWindowControllerTest, TheRowsControlsShowTheirTextAtTheRowsBodySize)
{
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&] {
        QApplication::setFont(before);
        QApplication::setFont(before, "QPushButton");
        QApplication::setFont(before, "QComboBox");
    });
    QFont large = before;
    large.setPixelSize(21);
    QApplication::setFont(large);
    QApplication::setFont(large, "QPushButton");
    QApplication::setFont(large, "QComboBox");
    fixture.hotkeys->stored.insert(SettingsFixture::shortcutNames().activatePanel, StoredShortcut{9, 4608});

    controller.show();
    int controls = 0;
    for (const SettingsTab tab :
         {SettingsTab::general, SettingsTab::shortcuts, SettingsTab::rules, SettingsTab::sync}) {
        controller.model().setSelectedTab(tab);
        for (SettingRow *row : controller.screen()->pane()->findChildren<SettingRow *>()) {
            if (!row->trailing())
                continue;
            const int body = QFontInfo(row->titleLabel()->font()).pixelSize();
            QList<QWidget *> widgets = row->trailing()->findChildren<QWidget *>();
            widgets.prepend(row->trailing());
            for (QWidget *widget : std::as_const(widgets)) {
                // A part with a text style of its own (a caption beside a switch).
                if (widget != row->trailing() && widget->testAttribute(Qt::WA_SetFont))
                    continue;
                SCOPED_TRACE(row->titleLabel()->text().toStdString() + " / " + widget->metaObject()->className());
                EXPECT_EQ(QFontInfo(widget->font()).pixelSize(), body);
                ++controls;
            }
        }
    }
    EXPECT_GT(controls, 10);
}

} // namespace
} // namespace quorin::testing
