// Renders the settings window's General, Shortcuts and Rules panes in the
// light and the dark palette to PNG files, for looking at (not a test):
//   settings_gallery <folder>
// Runs on the offscreen platform unless a display is named.

#include "SettingsFixture.h"

#include "SettingsFeature/SettingsScreen.h"
#include "SettingsFeature/SettingsWindowController.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>

using namespace quorin;
using namespace quorin::testing;

namespace {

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
    controller.show(tab);
    QCoreApplication::processEvents();
    QWidget *window = controller.window();
    QScrollArea *scroll = controller.screen()->scrollArea();
    const int extra = qMax(0, scroll->widget()->sizeHint().height() - scroll->viewport()->height());
    window->setFixedSize(560, 640 + extra);
    QCoreApplication::processEvents();
    QImage image = window->grab().toImage();
    window->setFixedSize(560, 640);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: settings_gallery <folder>\n", stderr);
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        SettingsFixture fixture;
        fixture.availability = SummaryModelAvailability::deviceNotEligible;
        fixture.hotkeys->stored.insert(QStringLiteral("activatePanel"), StoredShortcut{9, 4608});
        fixture.appNames.insert(QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"));
        fixture.settings.ignoredBundleIDs().set(
            {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("com.bitwarden.desktop")});
        SettingsWindowController controller(
            fixture.settings, fixture.sync, fixture.repository(), fixture.launchAtLogin(), fixture.appBundle(),
            FakePasteboard::client(fixture.board), fixture.appIcon(), fixture.summary(),
            SettingsFixture::shortcutNames(), FakeHotkeys::client(fixture.hotkeys), fixture.clock,
            FakeDialogs::dialogs(fixture.dialogs), fixture.backgroundWork());
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        fixture.settings.setSyncServerURI(QStringLiteral("postgresql://you@sync.example.net/quorin"));
        for (const SettingsTab tab :
             {SettingsTab::general, SettingsTab::shortcuts, SettingsTab::rules, SettingsTab::sync}) {
            const QString file = folder.filePath(QStringLiteral("settings-%1-%2.png").arg(rawValue(tab), scheme));
            if (!render(controller, tab).save(file))
                return 1;
            std::printf("%s\n", qPrintable(file));
        }
    }
    return 0;
}
