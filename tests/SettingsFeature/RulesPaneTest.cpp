/*
 * Tests RulesPane, which lists ignored applications and holds the concealed-password switch, and
 * ApplicationChooser, which lists desktop applications to add. The pane tests add ids through the
 * fixture's chooser answer, select rows and remove them. They check that the stored ignored set
 * and the list stay in step, and that the selection follows application ids rather than row
 * positions. The chooser test writes desktop entry files into a temporary XDG data folder and
 * reads them through the live app-icon client.
 */
#include "SettingsFixture.h"

#include "ClientsLive/Desktop/AppIconClientLive.h"
#include "SettingsFeature/ApplicationChooser.h"
#include "SettingsFeature/RulesPane.h"
#include "SettingsFeature/SwitchToggle.h"

#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace quorin::testing {
namespace {

class RulesPaneTest : public ::testing::Test {
protected:
    SettingsFixture fixture;
    std::unique_ptr<SettingsModel> model = fixture.makeModel();
    std::unique_ptr<RulesPane> pane;

    // The pane is built on demand so a test can fill fixture.appNames before the pane reads them.
    void makePane() { pane = std::make_unique<RulesPane>(fixture.context(model.get())); }
};

TEST_F(RulesPaneTest, TheEmptyRowCannotBeSelectedAndRemovalNeedsASelection)
{
    makePane();
    // With nothing ignored the list holds a single placeholder row, which selectAll cannot select.
    ASSERT_EQ(pane->list()->count(), 1);
    EXPECT_FALSE(pane->list()->item(0)->flags().testFlag(Qt::ItemIsSelectable));
    pane->list()->selectAll();
    EXPECT_TRUE(pane->selection().isEmpty());
    EXPECT_FALSE(pane->removeButton()->isEnabled());
    EXPECT_EQ(pane->addButton()->toolTip(), QStringLiteral("Add an application to ignore"));
    EXPECT_EQ(pane->removeButton()->toolTip(), QStringLiteral("Stop ignoring the selected application"));
    EXPECT_TRUE(pane->passwordsToggle()->isChecked());
    pane->passwordsToggle()->click();
    // The switch starts on, and one click stores false.
    EXPECT_FALSE(fixture.settings.ignoreConcealed().get());
}

TEST_F(RulesPaneTest, AddingThroughTheChooserAndRemovingASelectionOfThree)
{
    // Gives Kate a display name; the other ids show as they are.
    fixture.appNames.insert(QStringLiteral("org.kde.kate"), QStringLiteral("Kate"));
    makePane();
    fixture.dialogs->applicationAnswer = {QStringLiteral("org.kde.kate"), QStringLiteral("firefox"),
                                          QStringLiteral("gimp"), QStringLiteral("xterm")};
    pane->addButton()->click();
    EXPECT_EQ(fixture.dialogs->applicationRequests, 1);
    ASSERT_EQ(pane->list()->count(), 4);
    // Rows sort by shown name regardless of case, so firefox is first and Kate is at row 2;
    // removing rows 0, 1 and 3 below leaves only org.kde.kate.
    EXPECT_EQ(pane->list()->item(0)->data(Qt::UserRole).toString(), QStringLiteral("firefox"));

    for (int row : {0, 1, 3})
        pane->list()->item(row)->setSelected(true);
    EXPECT_TRUE(pane->removeButton()->isEnabled());
    pane->removeButton()->click();
    EXPECT_EQ(fixture.settings.ignoredBundleIDs().get(), QSet<QString>{QStringLiteral("org.kde.kate")});
    EXPECT_TRUE(pane->selection().isEmpty());
    EXPECT_FALSE(pane->removeButton()->isEnabled());
    // One row left: the remaining application, not the placeholder.
    EXPECT_EQ(pane->list()->count(), 1);
}

TEST_F(RulesPaneTest, AddingApplicationsKeepsTheSelection)
{
    makePane();
    fixture.dialogs->applicationAnswer = {QStringLiteral("gimp"), QStringLiteral("xterm")};
    pane->addButton()->click();
    ASSERT_EQ(pane->list()->count(), 2);
    pane->list()->item(1)->setSelected(true);
    ASSERT_EQ(pane->selection(), QStringList{QStringLiteral("xterm")});

    // Rows arrive before and after the selected one, by the chooser and by
    // the preference itself; the same application stays selected.
    fixture.dialogs->applicationAnswer = {QStringLiteral("firefox"), QStringLiteral("zathura")};
    pane->addButton()->click();
    // Written straight to the store, so the pane must follow a change made outside it.
    fixture.settings.ignoredBundleIDs().set(fixture.settings.ignoredBundleIDs().get() << QStringLiteral("alacritty"));
    // Now alacritty, firefox, gimp, xterm, zathura: xterm has moved from row 1 to row 3 yet is
    // still the selection.
    ASSERT_EQ(pane->list()->count(), 5);
    EXPECT_EQ(pane->selection(), QStringList{QStringLiteral("xterm")});
    EXPECT_TRUE(pane->removeButton()->isEnabled());
}

// A failed ASSERT here returns only from this helper, so the calling test keeps running.
void writeEntry(const QString &folder, const QString &name, const QByteArray &content)
{
    // mkpath creates nested folders such as the kde one in a single call.
    QDir().mkpath(folder);
    QFile file(folder + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(ApplicationChooser, ListsWhatTheDesktopShowsSortedByNameAndReturnsTheChosenIds)
{
    QTemporaryDir home;
    const QString applications = home.filePath(QStringLiteral("applications"));
    writeEntry(applications, QStringLiteral("zed.desktop"), "[Desktop Entry]\nType=Application\nName=Zed\nExec=zed\n");
    writeEntry(applications, QStringLiteral("alpha.desktop"),
               "[Desktop Entry]\nType=Application\nName=alpha\nName[de]=Alpha DE\nExec=alpha\n");
    writeEntry(applications, QStringLiteral("hidden.desktop"),
               "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\nExec=helper\n");
    writeEntry(applications + QStringLiteral("/kde"), QStringLiteral("mid.desktop"),
               "[Desktop Entry]\nType=Application\nName=Middle\nExec=mid\n");
    writeEntry(applications, QStringLiteral("locked.desktop"),
               "[Desktop Entry]\nType=Application\nName=Locked\nExec=locked\n");
    // Empty permissions make the file unreadable to anyone but root.
    QFile::setPermissions(applications + QStringLiteral("/locked.desktop"), QFileDevice::Permissions());
    // Points the search at the temporary folder and at a folder that does not exist, so only these
    // entries are found; both are set before standardFolders reads them.
    const ScopedEnvironment dataHome("XDG_DATA_HOME", home.path());
    const ScopedEnvironment dataDirs("XDG_DATA_DIRS", home.filePath(QStringLiteral("none")));

    SettingsFixture fixture;
    SettingsModel::Parameters parameters = fixture.modelParameters();
    parameters.appIcon = liveAppIconClient(std::make_shared<DesktopEntries>(DesktopEntries::standardFolders()));
    auto model = std::make_unique<SettingsModel>(std::move(parameters));
    ApplicationChooser chooser(*model);
    QStringList names;
    for (int row = 0; row < chooser.list()->count(); ++row)
        names << chooser.list()->item(row)->text();
    // The file is unreadable unless the tests run as root.
    QStringList expected{QStringLiteral("alpha"), QStringLiteral("Middle"), QStringLiteral("Zed")};
    if (QFile(applications + QStringLiteral("/locked.desktop")).open(QIODevice::ReadOnly))
        expected.insert(1, QStringLiteral("Locked"));
    EXPECT_EQ(names, expected);
    // Nothing selected, so there is nothing to ignore.
    EXPECT_FALSE(chooser.ignoreButton()->isEnabled());

    chooser.list()->item(int(names.indexOf(QStringLiteral("Middle"))))->setSelected(true);
    chooser.list()->item(int(names.indexOf(QStringLiteral("Zed"))))->setSelected(true);
    EXPECT_TRUE(chooser.ignoreButton()->isEnabled());
    // Under the desktop entry rules, a subfolder joins the id with '-'.
    EXPECT_EQ(chooser.chosenIDs(), (QStringList{QStringLiteral("kde-mid"), QStringLiteral("zed")}));
    // Adding the chosen ids stores exactly them.
    model->addIgnoredApps(chooser.chosenIDs());
    EXPECT_EQ(fixture.settings.ignoredBundleIDs().get(),
              (QSet<QString>{QStringLiteral("kde-mid"), QStringLiteral("zed")}));
}

} // namespace
} // namespace quorin::testing
