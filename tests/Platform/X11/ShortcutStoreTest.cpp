/*
 * Tests ShortcutStore against a QSettings INI file in a temporary folder owned by the fixture. A
 * default is written only when no entry exists. A recorded or cleared value outlasts later default
 * declarations and reopening. Entries are stored as JSON text under the shortcuts group. An
 * unreadable entry reads as none and is left in place.
 */
#include "Platform/X11/ShortcutStore.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorin {
namespace {

class ShortcutStoreTest : public ::testing::Test {
protected:
    // Each call opens a new QSettings on the same file, so a store built from a later call reads
    // what an earlier one wrote, as a new process would.
    std::shared_ptr<QSettings> settings()
    {
        return std::make_shared<QSettings>(m_folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat);
    }
    // Removed with its contents when the fixture is destroyed, so each test starts with no
    // settings file.
    QTemporaryDir m_folder;
};

TEST_F(ShortcutStoreTest, DefaultIsWrittenOnlyWhenNoEntryExists)
{
    const StoredShortcut superShiftV{9, 4608};
    {
        // Scoped so this store and its QSettings are destroyed before the reopen below, which
        // reads what they left in the file.
        ShortcutStore store(settings());
        store.storeDefault(QStringLiteral("activatePanel"), superShiftV);
        EXPECT_EQ(store.shortcut(QStringLiteral("activatePanel")), superShiftV);
        EXPECT_FALSE(store.hasEntry(QStringLiteral("nextPinboard")));
        // A recorded shortcut survives the next declaration.
        store.store(QStringLiteral("activatePanel"), StoredShortcut{0x12, 256}, true);
        // The entry now holds a recorded value, so this repeated declaration must leave it alone.
        store.storeDefault(QStringLiteral("activatePanel"), superShiftV);
    }
    // ... also across processes: the entry is read back from the file.
    ShortcutStore reopened(settings());
    EXPECT_EQ(reopened.shortcut(QStringLiteral("activatePanel")), (StoredShortcut{0x12, 256}));
    // Reads the raw INI value; the key code given as 0x12 is written as the decimal 18.
    EXPECT_EQ(settings()->value(QStringLiteral("shortcuts/activatePanel")).toString(),
              QStringLiteral(R"({"carbonKeyCode":18,"carbonModifiers":256})"));
}

TEST_F(ShortcutStoreTest, ClearingKeepsFalseForADefaultAndRemovesOtherwise)
{
    ShortcutStore store(settings());
    store.storeDefault(QStringLiteral("activatePanel"), {9, 4608});
    // activatePanel, which has a default, is cleared with the flag true; nextPinboard, which has
    // none, is set and then cleared with the flag false.
    store.store(QStringLiteral("activatePanel"), std::nullopt, true);
    store.store(QStringLiteral("nextPinboard"), StoredShortcut{0x2D, 4608}, false);
    store.store(QStringLiteral("nextPinboard"), std::nullopt, false);

    ShortcutStore reopened(settings());
    // The cleared entry still exists but holds no shortcut, and that present entry is what keeps
    // the storeDefault below from writing.
    EXPECT_TRUE(reopened.hasEntry(QStringLiteral("activatePanel")));
    EXPECT_FALSE(reopened.shortcut(QStringLiteral("activatePanel")).has_value());
    reopened.storeDefault(QStringLiteral("activatePanel"), {9, 4608});
    EXPECT_FALSE(reopened.shortcut(QStringLiteral("activatePanel")).has_value()) << "a cleared default stays cleared";
    EXPECT_FALSE(reopened.hasEntry(QStringLiteral("nextPinboard")));
}

TEST_F(ShortcutStoreTest, MalformedEntryReadsAsNoneAndIsNotReplaced)
{
    // Puts unparsable text straight into the file before any store opens it.
    settings()->setValue(QStringLiteral("shortcuts/activatePanel"), QStringLiteral("{broken"));
    ShortcutStore store(settings());
    EXPECT_FALSE(store.shortcut(QStringLiteral("activatePanel")).has_value());
    // The malformed entry counts as present, so the default is not written over it.
    store.storeDefault(QStringLiteral("activatePanel"), {9, 4608});
    EXPECT_FALSE(store.shortcut(QStringLiteral("activatePanel")).has_value());
}

} // namespace
} // namespace quorin
