#include "ClientsLive/Desktop/DesktopActions.h"
#include "ClientsLive/Desktop/FileManager.h"
#include "ClientsLive/RemoteCopyOverlay/RemoteCopyOverlayActions.h"
#include "Domain/PasteboardTypeID.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/X11TestSupport.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The card's desktop actions for real: xdg-open and xdg-email stand-ins
// first on PATH record what they are given, and a file manager is served on
// the private session bus this program runs on (dbus-run-session).
namespace quorin {

// org.freedesktop.FileManager1, recording what it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown += uris; }
};

namespace {

using namespace testing;
namespace Type = PasteboardTypeID;

class DesktopActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stand-ins that append their arguments, one a line, to a log.
        for (const char *tool : {"xdg-open", "xdg-email"}) {
            const QString path = QDir(m_tools.path()).filePath(QLatin1String(tool));
            QFile script(path);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done >> \""
                         + QFile::encodeName(log(QLatin1String(tool))) + "\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QString log(const QString &tool) const { return QDir(m_logs.path()).filePath(tool + QStringLiteral(".log")); }
    QStringList logged(const QString &tool) const
    {
        QFile file(log(tool));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void removeTool(const char *tool) { QFile::remove(QDir(m_tools.path()).filePath(QLatin1String(tool))); }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(m_files.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Card actions with the live desktop, its beep and message recorded.
    std::shared_ptr<RemoteCopyOverlayActions> actions(const RemoteCopyOverlayRequest &request)
    {
        DesktopActions desktop = liveDesktopActions();
        desktop.beep = [this] { m_notices.append(QStringLiteral("beep")); };
        desktop.showMessage = [this](const QString &message) { m_notices.append(message); };
        return std::make_shared<RemoteCopyOverlayActions>(
            request,
            RemoteCopyOverlayActions::Services{
                .dragFile = {},
                .pasteboard = {},
                .quickLook = {},
                .onDeleteItem = {},
                .desktop = desktop,
                .standardFolder = [](StandardFolder) { return std::nullopt; },
            },
            [] {}, [](UniversalClipboardCardThrowDirection) {});
    }
    static RemoteCopyOverlayRequest fileCopy(const QString &path)
    {
        RemoteCopyOverlayRequest request;
        request.kind = ContentKind::file;
        request.representations = {{QString(Type::fileURL), QUrl::fromLocalFile(path).toEncoded()}};
        return request;
    }
    static RemoteCopyOverlayRequest textCopy(ContentKind kind, const QString &text)
    {
        RemoteCopyOverlayRequest request;
        request.kind = kind;
        request.textContent = text;
        request.representations = {{QString(Type::plainText), text.toUtf8()}};
        return request;
    }

    QTemporaryDir m_tools;
    QTemporaryDir m_logs;
    QTemporaryDir m_files;
    QTemporaryDir m_runtime;
    const ScopedEnvironment m_path{"PATH", m_tools.path()};
    const ScopedEnvironment m_runtimeFolder{"XDG_RUNTIME_DIR", m_runtime.path()};
    QStringList m_notices;
};

TEST_F(DesktopActionsTest, OpeningHandsOverPicturesButNeverPrograms)
{
    QFile elf(QStringLiteral("/bin/true"));
    ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
    const QByteArray program = elf.readAll();
    const QByteArray launcher = "[Desktop Entry]\nType=Application\nName=Run\nExec=sh -c true\n";
    const QByteArray shell = "#!/bin/sh\ntrue\n";
    const QByteArray python = "#!/usr/bin/env python3\npass\n";
    QStringList refused;
    for (const auto &[name, bytes] : {std::pair<QString, QByteArray>{QStringLiteral("run.desktop"), launcher},
                                      {QStringLiteral("run.sh"), shell},
                                      {QStringLiteral("run.py"), python},
                                      {QStringLiteral("run"), program},
                                      {QStringLiteral("launcher.png"), launcher},
                                      {QStringLiteral("shell.png"), shell},
                                      {QStringLiteral("python.png"), python},
                                      {QStringLiteral("program.png"), program}}) {
        actions(fileCopy(file(name, bytes)))->openFile();
        refused << QStringLiteral("beep") << QStringLiteral("“%1” was not opened: it could run a program.").arg(name);
    }
    EXPECT_EQ(m_notices, refused);

    // The picture, opened last: once it arrives, nothing came before it.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString photo = QDir(m_files.path()).filePath(QStringLiteral("photo 1.png"));
    ASSERT_TRUE(picture.save(photo));
    actions(fileCopy(photo))->openFile();
    ASSERT_TRUE(waitUntil([&] { return !logged(QStringLiteral("xdg-open")).isEmpty(); }));
    EXPECT_EQ(logged(QStringLiteral("xdg-open")), QStringList{QUrl::fromLocalFile(photo).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(m_notices.size(), refused.size());
}

TEST_F(DesktopActionsTest, MailTakesTheLinkOrTheExportedTextAndNothingWithoutTheTool)
{
    actions(textCopy(ContentKind::link, QStringLiteral("https://example.com/page")))->composeMail();
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("xdg-email")).size() == 2; }));
    EXPECT_EQ(logged(QStringLiteral("xdg-email")),
              (QStringList{QStringLiteral("--body"), QStringLiteral("https://example.com/page")}));

    QFile::remove(log(QStringLiteral("xdg-email")));
    const auto text = actions(textCopy(ContentKind::text, QStringLiteral("Dear team,\nhello")));
    text->composeMail();
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("xdg-email")).size() == 2; }));
    const QStringList arguments = logged(QStringLiteral("xdg-email"));
    EXPECT_EQ(arguments.first(), QStringLiteral("--attach"));
    EXPECT_EQ(arguments.last(), text->lastFileURL()->toLocalFile());
    EXPECT_TRUE(arguments.last().endsWith(QStringLiteral("/QuorinIncoming/Dear team,.txt")));

    QFile::remove(log(QStringLiteral("xdg-email")));
    removeTool("xdg-email");
    actions(textCopy(ContentKind::link, QStringLiteral("https://example.com/other")))->composeMail();
    // Give a stray start the time to write its log; nothing arrives.
    waitUntil([&] { return !logged(QStringLiteral("xdg-email")).isEmpty(); }, 1s);
    EXPECT_TRUE(logged(QStringLiteral("xdg-email")).isEmpty());
}

TEST_F(DesktopActionsTest, TheFileManagerShowsTheFileElseItsFolderOpens)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    const QString report = file(QStringLiteral("Report 1.pdf"), "%PDF");
    const QString uri = QUrl::fromLocalFile(report).toString(QUrl::FullyEncoded);

    FakeFileManager manager;
    ASSERT_TRUE(
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    actions(fileCopy(report))->showInFinder();
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{uri});

    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    revealInFileManager(QUrl::fromLocalFile(report));
    ASSERT_TRUE(waitUntil([&] { return !logged(QStringLiteral("xdg-open")).isEmpty(); }));
    EXPECT_EQ(logged(QStringLiteral("xdg-open")),
              QStringList{QUrl::fromLocalFile(m_files.path()).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(manager.shown.size(), 1);
}

} // namespace
} // namespace quorin

#include "DesktopActionsTest.moc"
