#include "SettingsFixture.h"

#include "ClientsLive/X11/HotkeyClientLive.h"
#include "Platform/X11/X11GlobalHotkeys.h"
#include "SettingsFeature/SettingsCard.h"
#include "SettingsFeature/ShortcutRecorder.h"
#include "SettingsFeature/ShortcutsPane.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace quorin::testing {
namespace {

class ShortcutsPaneTest : public ::testing::Test {
protected:
    SettingsFixture fixture;
    std::unique_ptr<SettingsModel> model = fixture.makeModel();
    std::unique_ptr<ShortcutsPane> pane = std::make_unique<ShortcutsPane>(fixture.context(model.get()));

    ShortcutRecorder *next() { return pane->recorder(1); }
};

TEST(ShortcutRecording, WhatAPressRecords)
{
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<quint32> keysym;
        std::optional<StoredShortcut> recorded;
    };
    const std::vector<Case> cases{
        {"Super+Shift+V", Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier, std::nullopt, StoredShortcut{9, 4608}},
        {"Ctrl+Alt+N", Qt::Key_N, Qt::ControlModifier | Qt::AltModifier, std::nullopt, StoredShortcut{45, 2304}},
        // The shifted symbol by Qt, the key by its first level.
        {"Super+Shift+1", Qt::Key_Exclam, Qt::MetaModifier | Qt::ShiftModifier, 0x31, StoredShortcut{18, 4608}},
        {"a alone", Qt::Key_A, Qt::NoModifier, std::nullopt, std::nullopt},
        {"Shift+A", Qt::Key_A, Qt::ShiftModifier, std::nullopt, std::nullopt},
        {"F5 alone", Qt::Key_F5, Qt::NoModifier, std::nullopt, StoredShortcut{0x60, 0}},
        {"no stored form", Qt::Key_Exclam, Qt::ControlModifier, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordedShortcut(c.key, c.modifiers, c.keysym), c.recorded);
    }
}

TEST_F(ShortcutsPaneTest, TheRecorderStoresAPressAndPausesTheGrabsMeanwhile)
{
    fixture.hotkeys->stored.insert(QStringLiteral("nextPinboard"), StoredShortcut{9, 4608});
    pane = std::make_unique<ShortcutsPane>(fixture.context(model.get()));
    EXPECT_EQ(next()->text(), QStringLiteral("Super+Shift+V"));
    EXPECT_EQ(pane->recorder(2)->text(), QString());

    next()->field()->click();
    EXPECT_TRUE(next()->isRecording());
    EXPECT_EQ(fixture.hotkeys->pauses, QStringList{QStringLiteral("pause")});
    QTest::keyClick(next()->field(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(next()->isRecording());
    EXPECT_EQ(fixture.hotkeys->stored.value(QStringLiteral("nextPinboard")), (StoredShortcut{45, 2304}));
    EXPECT_EQ(next()->text(), QStringLiteral("Ctrl+Alt+N"));
    EXPECT_EQ(fixture.hotkeys->pauses, (QStringList{QStringLiteral("pause"), QStringLiteral("resume")}));

    // Refused, Escape and leaving keep the old shortcut and resume.
    const auto endsKeeping = [&](const std::function<void()> &end) {
        fixture.hotkeys->pauses.clear();
        next()->field()->click();
        end();
        EXPECT_FALSE(next()->isRecording());
        EXPECT_EQ(fixture.hotkeys->stored.value(QStringLiteral("nextPinboard")), (StoredShortcut{45, 2304}));
        EXPECT_EQ(fixture.hotkeys->pauses, (QStringList{QStringLiteral("pause"), QStringLiteral("resume")}));
    };
    endsKeeping([&] { QTest::keyClick(next()->field(), Qt::Key_A); });
    endsKeeping([&] { QTest::keyClick(next()->field(), Qt::Key_Escape); });
    endsKeeping([&] {
        QFocusEvent focusOut(QEvent::FocusOut);
        QCoreApplication::sendEvent(next()->field(), &focusOut);
    });

    // A modifier alone only hints.
    next()->field()->click();
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier | Qt::MetaModifier);
    QCoreApplication::sendEvent(next()->field(), &shift);
    EXPECT_TRUE(next()->isRecording());
    EXPECT_EQ(next()->text(), QStringLiteral("Super+Shift+…"));
    QTest::keyClick(next()->field(), Qt::Key_F5);
    EXPECT_EQ(fixture.hotkeys->stored.value(QStringLiteral("nextPinboard")), (StoredShortcut{0x60, 0}));

    next()->clearButton()->click();
    EXPECT_FALSE(fixture.hotkeys->stored.contains(QStringLiteral("nextPinboard")));
    EXPECT_EQ(next()->text(), QString());
}

TEST_F(ShortcutsPaneTest, TheTakenLineFollowsTheFacility)
{
    EXPECT_TRUE(pane->takenLine(0)->isHidden());
    fixture.hotkeys->markTaken(QStringLiteral("activatePanel"), true);
    EXPECT_FALSE(pane->takenLine(0)->isHidden());
    EXPECT_EQ(pane->takenLine(0)->text(), QStringLiteral("Another application is using this shortcut."));
    EXPECT_TRUE(pane->takenLine(1)->isHidden());
    fixture.hotkeys->markTaken(QStringLiteral("activatePanel"), false);
    EXPECT_TRUE(pane->takenLine(0)->isHidden());
}

TEST_F(ShortcutsPaneTest, TheFooterFollowsTheQuickPasteChoiceAndThePairIsNotChecked)
{
    EXPECT_EQ(pane->quickPasteCard()->footerLabel()->text(),
              QStringLiteral("Hold Ctrl + 1…9 to paste a card by number."));
    EXPECT_EQ(pane->quickPastePicker()->itemText(0), QStringLiteral("Ctrl"));
    pane->quickPastePicker()->activated(int(QuickPasteModifier::option));
    EXPECT_EQ(fixture.settings.quickPasteModifier().get(), QuickPasteModifier::option);
    EXPECT_EQ(pane->quickPasteCard()->footerLabel()->text(),
              QStringLiteral("Hold Alt + 1…9 to paste a card by number."));
    pane->plainTextPicker()->activated(int(PlainTextModifier::option));
    EXPECT_EQ(fixture.settings.plainTextModifier().get(), PlainTextModifier::option);
    EXPECT_EQ(fixture.settings.quickPasteModifier().get(), QuickPasteModifier::option);
}

TEST(ShortcutsOverTheLiveRegistry, ClearingStaysClearedForTheDefaultAndRemovesAPinboardEntry)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Quorin.conf"));
    const auto openStore = [&] { return ShortcutStore(std::make_shared<QSettings>(file, QSettings::IniFormat)); };
    {
        auto registry = std::make_shared<X11GlobalHotkeys>(openStore());
        const HotkeyClient client = liveHotkeyClient(registry);
        std::vector<Subscription> streams;
        for (const AppShortcut shortcut : allAppShortcuts)
            streams.push_back(client.events(shortcut, [] {}));
        client.setShortcut(QStringLiteral("nextPinboard"), StoredShortcut{45, 2304});

        ShortcutRecorder activate(QStringLiteral("activatePanel"), client);
        EXPECT_EQ(activate.text(), QStringLiteral("Super+Shift+V"));
        activate.clearButton()->click();
        ShortcutRecorder next(QStringLiteral("nextPinboard"), client);
        next.clearButton()->click();
    }
    QSettings raw(file, QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("shortcuts/activatePanel")).toString(), QStringLiteral("false"));
    EXPECT_FALSE(raw.contains(QStringLiteral("shortcuts/nextPinboard")));

    // A fresh store and a new declaration keep it cleared.
    auto registry = std::make_shared<X11GlobalHotkeys>(openStore());
    const HotkeyClient client = liveHotkeyClient(registry);
    const Subscription stream = client.events(AppShortcut::activatePanel, [] {});
    EXPECT_EQ(client.shortcut(QStringLiteral("activatePanel")), std::nullopt);
}

} // namespace
} // namespace quorin::testing
