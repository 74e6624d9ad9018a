/*
 * End-to-end tests of X11Clipboard, which reads other applications' clipboard contents into
 * RawCapture values and serves its own writes to other clients. readCapture returns a future that
 * resolves while the GUI thread keeps running. write and writeLater take the clipboard, and
 * copyToSelection also takes the primary selection. The fixture writes a desktop entry so the
 * helper owner, given the class QuorinTestOwner, resolves to org.quorin.test.Owner. Other clients
 * are played by the helper, by xclip and xdotool through runTool, and by readSelection on worker
 * threads.
 */
#include "Platform/X11/X11Clipboard.h"

#include "Domain/PasteboardTypeID.h"
#include "Platform/X11/X11Connection.h"
#include "support/X11TestSupport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>

namespace quorin {
namespace {

using namespace quorin::testing;
namespace Type = PasteboardTypeID;

// Polls until the read ends instead of calling result() at once, which would block. A read still
// running after the wait gives nullopt.
std::optional<RawCapture> waitForCapture(X11Clipboard &clipboard)
{
    auto future = clipboard.readCapture();
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.isFinished() ? future.result() : std::nullopt;
}

class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The helper's application id comes from a desktop entry naming its class.
        const QString apps = m_data.filePath(QStringLiteral("applications"));
        QDir().mkpath(apps);
        QFile desktop(apps + QStringLiteral("/org.quorin.test.Owner.desktop"));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Owner\nExec=owner\nStartupWMClass=QuorinTestOwner\n");
        // DesktopEntries is given only this temporary folder, so the helper is named through the
        // fixture's entry alone.
        m_resolver = std::make_shared<AppIdResolver>(std::make_shared<DesktopEntries>(QStringList{apps}));
    }

    std::unique_ptr<HelperProcess> startOwner(QStringList arguments)
    {
        // Every helper gets the instance quorin-test-owner and the class QuorinTestOwner, which is
        // the StartupWMClass of the fixture's entry.
        arguments << QStringLiteral("--wm-class") << QStringLiteral("quorin-test-owner")
                  << QStringLiteral("QuorinTestOwner");
        auto owner = std::make_unique<HelperProcess>(clipboardOwnerProgram(), arguments);
        EXPECT_TRUE(owner->waitForLine(QStringLiteral("ready")));
        return owner;
    }

    QTemporaryDir m_data;
    std::shared_ptr<AppIdResolver> m_resolver;
};

TEST_F(X11ClipboardTest, ReadsWhatAnotherApplicationOffers)
{
    QTemporaryDir files;
    // The bytes read back under image/png must equal these 18 bytes exactly.
    const QByteArray png("\x89PNG\r\n\x1a\nnot really", 18);
    const QString pngPath = files.filePath(QStringLiteral("image.png"));
    {
        QFile file(pngPath);
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    struct Case {
        const char *what;
        QStringList arguments;
        QList<RawRepresentation> representations;
        QStringList someTypes;
        QString source;
    };
    const QString owner = QStringLiteral("org.quorin.test.Owner");
    // Each case lists the expected representations in order, some type identifiers that must be
    // present, and the expected source. UTF8_STRING must come as plainText before html, whatever
    // order the helper offers them in. A uri-list must split into one fileURL per line, with the
    // GNOME list adding none. The org.nspasteboard.source value must replace the owner's resolved
    // id. 3000 targets stay below the cut, so target-2999 must survive.
    const Case cases[] = {
        {"text",
         {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("plain")},
         {{QString(Type::plainText), "plain"}},
         {QString(Type::plainText)},
         owner},
        {"HTML with plain text",
         {QStringLiteral("--text"), QStringLiteral("text/html"), QStringLiteral("<b>rich</b>"),
          QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("rich")},
         {{QString(Type::plainText), "rich"}, {QString(Type::html), "<b>rich</b>"}},
         {QString(Type::plainText), QString(Type::html)},
         owner},
        {"PNG",
         {QStringLiteral("--file"), QStringLiteral("image/png"), pngPath},
         {{QString(Type::png), png}},
         {QString(Type::png)},
         owner},
        {"file list",
         {QStringLiteral("--text"), QStringLiteral("text/uri-list"),
          QStringLiteral("file:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n"), QStringLiteral("--text"),
          QStringLiteral("x-special/gnome-copied-files"), QStringLiteral("copy\nfile:///tmp/a.txt")},
         {{QString(Type::fileURL), "file:///tmp/a.txt"}, {QString(Type::fileURL), "file:///tmp/b.txt"}},
         {QString(Type::fileURL)},
         owner},
        {"source marker wins over the owner",
         {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("marked"), QStringLiteral("--text"),
          QStringLiteral("org.nspasteboard.source"), QStringLiteral("com.example.Marker")},
         {{QString(Type::plainText), "marked"}},
         {QString(Type::source)},
         QStringLiteral("com.example.Marker")},
        {"thousands of targets",
         {QStringLiteral("--many"), QStringLiteral("3000"), QStringLiteral("--text"), QStringLiteral("UTF8_STRING"),
          QStringLiteral("many")},
         {{QString(Type::plainText), "many"}},
         {QStringLiteral("x-quorin-test/target-2999")},
         owner},
    };
    // One clipboard serves every case; each case's helper owns the clipboard while its capture is
    // read and goes away at the end of the pass.
    X11Clipboard clipboard([] { return true; }, m_resolver);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto helper = startOwner(c.arguments);
        const auto capture = waitForCapture(clipboard);
        ASSERT_TRUE(capture.has_value());
        EXPECT_EQ(capture->representations, c.representations);
        for (const QString &type : c.someTypes)
            EXPECT_TRUE(capture->typeIdentifiers.contains(type)) << type.toStdString();
        EXPECT_FALSE(capture->typeIdentifiers.contains(QStringLiteral("TARGETS")));
        EXPECT_EQ(capture->sourceBundleID, c.source);
        // The capture records the change count it was read at, which must still be the clipboard's
        // current one.
        EXPECT_EQ(capture->changeCount, clipboard.changeCount());
    }
}

TEST_F(X11ClipboardTest, StalledOwnerEndsItsReadWhileTheGuiThreadRuns)
{
    const auto helper = startOwner({QStringLiteral("--stall"), QStringLiteral("--text"), QStringLiteral("UTF8_STRING"),
                                    QStringLiteral("never sent")});
    X11Clipboard::Options options;
    // The --stall helper never sends its text, so the 1.5 s stall timeout is what ends this read.
    options.reading.stallTimeout = std::chrono::milliseconds(1500);
    X11Clipboard clipboard([] { return true; }, m_resolver, options);

    auto future = clipboard.readCapture();
    bool ranWhileReading = false;
    bool ran = false;
    // The lambda is queued to the event loop, so it can only run if the GUI thread handles events
    // during the read. It records whether the future was still unfinished at that moment.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            ran = true;
            ranWhileReading = !future.isFinished();
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ranWhileReading);
    EXPECT_FALSE(future.result().has_value());

    // The next owner is read normally.
    const auto next = startOwner({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("after")});
    const auto capture = waitForCapture(clipboard);
    ASSERT_TRUE(capture.has_value());
    EXPECT_EQ(capture->representations, (QList<RawRepresentation>{{QString(Type::plainText), "after"}}));
}

TEST_F(X11ClipboardTest, AReadDuringWhichAnotherClientTookTheClipboardIsNoCapture)
{
    X11Clipboard::Options options;
    // The stall timeout and the marker's delay are both 60 s, so the read can only end early
    // because another client took the clipboard.
    options.reading.stallTimeout = std::chrono::seconds(60);
    X11Clipboard clipboard([] { return true; }, m_resolver, options);

    // A slow owner answers its source marker only once it has lost the
    // clipboard; a password manager takes it in between.
    const auto slow = startOwner(
        {QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("the slow owner's text"),
         QStringLiteral("--text"), QStringLiteral("org.nspasteboard.source"), QStringLiteral("com.example.Slow"),
         QStringLiteral("--delay"), QStringLiteral("org.nspasteboard.source"), QStringLiteral("60000")});
    auto future = clipboard.readCapture();
    // The read has reached the source marker, and the slow helper is holding its answer back.
    ASSERT_TRUE(slow->waitForLine(QStringLiteral("requested org.nspasteboard.source")));
    const auto passwords =
        startOwner({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("the secret"),
                    QStringLiteral("--text"), QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("secret")});
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    // The owner tells of its answer once it went out, maybe after the read ended.
    ASSERT_TRUE(slow->waitForLine(QStringLiteral("answered org.nspasteboard.source")));
    // In the slow helper's output, lost comes just before answered, so its marker went out only
    // after the clipboard was taken.
    EXPECT_EQ(slow->lines().indexOf(QStringLiteral("lost")) + 1,
              slow->lines().indexOf(QStringLiteral("answered org.nspasteboard.source")));
    const auto mixed = future.result();
    // Data read from the slow owner after another client took over must not become a capture.
    EXPECT_FALSE(mixed.has_value()) << "read " << (mixed ? mixed->representations.value(0).data.toStdString() : "");

    // The next read is the password manager's own, which stops at its hint.
    const auto capture = waitForCapture(clipboard);
    ASSERT_TRUE(capture.has_value());
    // The password manager's hint maps to the concealed type, and the capture is expected to carry
    // no representations and no source.
    EXPECT_TRUE(capture->representations.isEmpty());
    EXPECT_TRUE(capture->typeIdentifiers.contains(QString(Type::concealed)));
    EXPECT_FALSE(capture->sourceBundleID.has_value());
}

TEST_F(X11ClipboardTest, ADripFedReadEndsAtTheDeadlineAndTheNextCopyIsRead)
{
    X11Clipboard::Options options;
    options.reading.stallTimeout = std::chrono::seconds(60);
    // The read gets a 2 s overall deadline and a 60 s stall timeout, so the drip-fed 100 bytes are
    // cut off by the deadline.
    options.reading.deadline = std::chrono::seconds(2);
    X11Clipboard clipboard([] { return true; }, m_resolver, options);
    // A byte every 0.2 s never stalls; the whole text would take 20 s.
    const auto dripping =
        startOwner({QStringLiteral("--drip"), QStringLiteral("200"), QStringLiteral("--chunk"), QStringLiteral("1"),
                    QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QString(100, u'x')});
    // A read ended by its deadline yields no capture.
    EXPECT_FALSE(waitForCapture(clipboard).has_value());
    EXPECT_TRUE(dripping->waitForLine(QStringLiteral("dripping")));

    const auto next = startOwner({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("after")});
    const auto capture = waitForCapture(clipboard);
    ASSERT_TRUE(capture.has_value());
    EXPECT_EQ(capture->representations, (QList<RawRepresentation>{{QString(Type::plainText), "after"}}));
}

TEST_F(X11ClipboardTest, GoingAwayEndsAReadUnderWayAtOnce)
{
    X11Clipboard::Options options;
    // Both limits are ten minutes, so only destroying the clipboard can end the read, and reset
    // must return within 10 s.
    options.reading.stallTimeout = std::chrono::minutes(10);
    options.reading.deadline = std::chrono::minutes(10);
    auto clipboard = std::make_unique<X11Clipboard>([] { return true; }, m_resolver, options);
    // The whole text would take 500 s.
    const auto dripping =
        startOwner({QStringLiteral("--drip"), QStringLiteral("500"), QStringLiteral("--chunk"), QStringLiteral("1"),
                    QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QString(1000, u'x')});
    auto future = clipboard->readCapture();
    ASSERT_TRUE(dripping->waitForLine(QStringLiteral("dripping")));
    QElapsedTimer timer;
    timer.start();
    clipboard.reset();
    EXPECT_LT(timer.elapsed(), 10000) << "the read ran on";
}

// A paste whose key goes before its formats are made: the clipboard is taken
// at once with the targets of the formats to come, readers get the formats
// once made, and formats that end with nothing give the clipboard and the
// selection up.
TEST_F(X11ClipboardTest, FormatsWrittenLaterAreOfferedAtOnceAndGivenUpWhenNothingComes)
{
    X11Clipboard::Options options;
    int waiting = 0;
    // onRequestWaits runs for each request that has to wait for formats not yet made; here it
    // counts them.
    options.onRequestWaits = [&] { ++waiting; };
    X11Clipboard clipboard([] { return true; }, m_resolver, options);
    using Made = std::optional<X11ClipboardMapping::ClipboardFormats>;
    const QList<QString> types{QString(Type::fileURL)};
    QPromise<Made> made;
    made.start();
    const qint64 before = clipboard.changeCount();
    // outlineFormats gives the targets that fileURL will be served as, and the clipboard takes
    // them at once. The formats themselves come from made when it finishes.
    clipboard.writeLater(X11ClipboardMapping::outlineFormats(types), made.future());
    EXPECT_TRUE(waitUntil([&] { return clipboard.changeCount() > before; }));
    const QStringList xclip{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")};
    const auto targets =
        runTool(QStringLiteral("xclip"), xclip + QStringList{QStringLiteral("-t"), QStringLiteral("TARGETS")});
    ASSERT_TRUE(targets.has_value());
    // The self-write marker, text/plain and text/uri-list must be on offer before any format
    // exists.
    for (const char *name : {"org.quorin.quorin.self-write", "text/plain", "text/uri-list"})
        EXPECT_TRUE(targets->split('\n').contains(name)) << name << " in " << targets->toStdString();

    // Two readers wait for the same formats.
    std::atomic<bool> firstAnswered = false;
    std::atomic<bool> secondAnswered = false;
    // Each readSelection runs on a worker thread and sets its flag once its request has been
    // answered.
    QFuture<SelectionRead> first = QtConcurrent::run([&] { return readSelection("UTF8_STRING", firstAnswered); });
    QFuture<SelectionRead> second = QtConcurrent::run([&] { return readSelection("text/uri-list", secondAnswered); });
    // Both requests must be waiting, with neither answered, before the formats are made.
    ASSERT_TRUE(waitUntil([&] { return waiting == 2; }));
    EXPECT_FALSE(firstAnswered.load() || secondAnswered.load());
    X11ClipboardMapping::FormatsBuilder builder;
    builder.add(QString(Type::fileURL), QByteArrayView("file:///tmp/later.txt"));
    // The single fileURL serves both targets: UTF8_STRING gets the bare address, and text/uri-list
    // gets the address ending in CRLF.
    made.addResult(builder.take(X11ClipboardMapping::FormatsBuilder::Order::type));
    made.finish();
    EXPECT_TRUE(waitUntil([&] { return firstAnswered.load() && secondAnswered.load(); }));
    EXPECT_EQ(first.result().bytes, "file:///tmp/later.txt");
    EXPECT_EQ(second.result().bytes, "file:///tmp/later.txt\r\n");

    // Nothing comes: the clipboard and the selection it was copied to are given up.
    QPromise<Made> failing;
    failing.start();
    clipboard.writeLater(X11ClipboardMapping::outlineFormats(types), failing.future());
    // copyToSelection also takes the primary selection, so both selections must be given up when
    // no formats come.
    clipboard.copyToSelection();
    QClipboard *qt = QGuiApplication::clipboard();
    EXPECT_TRUE(waitUntil([&] { return qt->ownsClipboard() && qt->ownsSelection(); }));
    // A nullopt result means nothing was made, and afterwards Qt must own neither selection.
    failing.addResult(std::nullopt);
    failing.finish();
    EXPECT_TRUE(waitUntil([&] { return !qt->ownsClipboard() && !qt->ownsSelection(); }));
}

// A reader of formats written later gets the answer at once; when their read
// fails, whoever subscribed is told so, on this thread.
TEST_F(X11ClipboardTest, ARequestOfAPasteThatCannotBeServedIsToldToItsSubscribers)
{
    X11Clipboard clipboard([] { return true; }, m_resolver);
    QStringList told;
    // The callback collects each reason it is told; the subscription lives until the test ends.
    const Subscription subscription = clipboard.pasteFailures([&](const QString &why) { told << why; });
    using Made = std::optional<X11ClipboardMapping::ClipboardFormats>;
    QPromise<Made> failing;
    failing.start();
    const qint64 before = clipboard.changeCount();
    const auto shown = std::make_shared<PasteboardFormatsInProgress>();
    // With a PasteboardFormatsInProgress passed along, a request gets its answer before the
    // formats exist, unlike in the test above.
    clipboard.writeLater(X11ClipboardMapping::outlineFormats({QString(Type::fileURL)}), failing.future(), shown);
    EXPECT_TRUE(waitUntil([&] { return clipboard.changeCount() > before; }));
    std::atomic<bool> answered = false;
    QFuture<SelectionRead> list = QtConcurrent::run([&] { return readSelection("text/uri-list", answered); });
    EXPECT_TRUE(waitUntil([&] { return answered.load(); })) << "answered before the formats are made";
    // The progress is failed and the promise ends with nullopt before the reader's transfer can
    // complete.
    shown->fail();
    failing.addResult(std::nullopt);
    failing.finish();
    EXPECT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList{u"the item could not be read"_qs});
    EXPECT_TRUE(waitUntil([&] { return list.isFinished(); }));
    // The reader got an answer but never the whole data, so complete is false.
    EXPECT_FALSE(list.result().complete);
}

TEST_F(X11ClipboardTest, WrittenPayloadIsMarkedAndServedToOtherClients)
{
    X11Clipboard clipboard([] { return true; }, m_resolver);
    const qint64 before = clipboard.changeCount();
    // html is written first, yet the capture below expects plainText first, so the order on read
    // does not follow the order of writing.
    clipboard.write(PasteboardPayload{{{QString(Type::html), "<i>written</i>"},
                                       {QString(Type::plainText), "written by Quorin"},
                                       {QString(Type::fileURL), "file:///tmp/written.txt"}}});
    EXPECT_TRUE(waitUntil([&] { return clipboard.changeCount() > before; }));

    const QStringList xclip{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")};
    const auto targets =
        runTool(QStringLiteral("xclip"), xclip + QStringList{QStringLiteral("-t"), QStringLiteral("TARGETS")});
    ASSERT_TRUE(targets.has_value());
    const QList<QByteArray> names = targets->split('\n');
    for (const char *name :
         {"org.quorin.quorin.self-write", "org.nspasteboard.source", "UTF8_STRING", "text/html", "text/uri-list"})
        EXPECT_TRUE(names.contains(name)) << name << " in " << targets->toStdString();
    // The source marker target gives Quorin's own id.
    EXPECT_EQ(runTool(QStringLiteral("xclip"),
                      xclip + QStringList{QStringLiteral("-t"), QStringLiteral("org.nspasteboard.source")}),
              QByteArray("org.quorin.Quorin"));
    // A read with no -t gets the plain text.
    EXPECT_EQ(runTool(QStringLiteral("xclip"), xclip), QByteArray("written by Quorin"));

    // Pasted into another application.
    HelperProcess target(textWindowProgram(), {QStringLiteral("Target")});
    ASSERT_TRUE(target.waitForLine(QStringLiteral("ready ")));
    // xdotool sends Ctrl+V to the helper text window, which prints the text it pasted.
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:written by Quorin")).has_value());

    // Read back directly: the capture carries the self-write marker.
    const auto capture = waitForCapture(clipboard);
    ASSERT_TRUE(capture.has_value());
    EXPECT_TRUE(capture->typeIdentifiers.contains(QString(Type::selfWrite)));
    // The source is Quorin's id taken from the marker, not the owner id resolved through the
    // fixture's entry.
    EXPECT_EQ(capture->sourceBundleID, QStringLiteral("org.quorin.Quorin"));
    EXPECT_EQ(capture->representations,
              (QList<RawRepresentation>{{QString(Type::plainText), "written by Quorin"},
                                        {QString(Type::html), "<i>written</i>"},
                                        {QString(Type::fileURL), "file:///tmp/written.txt"}}));
}

TEST_F(X11ClipboardTest, AWrittenFileListIsServedAsItWasWrittenAndKnownAsQuorinsOwnByItsMarker)
{
    X11Clipboard clipboard([] { return true; }, m_resolver);
    const qint64 before = clipboard.changeCount();
    clipboard.write(PasteboardPayload{
        {{QString(Type::fileURL), "file:///tmp/one.txt"}, {QString(Type::fileURL), "file:///tmp/two%20words.txt"}}});
    EXPECT_TRUE(waitUntil([&] { return clipboard.changeCount() > before; }));
    clipboard.copyToSelection();

    // The list must be served with CRLF line ends and the %20 kept, exactly as written.
    const QByteArray list = "file:///tmp/one.txt\r\nfile:///tmp/two%20words.txt\r\n";
    for (const char *selection : {"clipboard", "primary"}) {
        SCOPED_TRACE(selection);
        const QStringList xclip{QStringLiteral("-o"), QStringLiteral("-selection"), QLatin1String(selection),
                                QStringLiteral("-t")};
        EXPECT_EQ(runTool(QStringLiteral("xclip"), xclip + QStringList{QStringLiteral("text/uri-list")}), list);
        // Read as text, the files as their addresses read.
        EXPECT_EQ(runTool(QStringLiteral("xclip"), xclip + QStringList{QStringLiteral("text/plain")}),
                  QByteArray("file:///tmp/one.txt\nfile:///tmp/two words.txt"));
    }

    // What the clipboard's watcher needs of it is its marker.
    auto future = clipboard.readCapture(PasteboardClient::OwnWrite::typesOnly);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    const std::optional<RawCapture> capture = future.result();
    ASSERT_TRUE(capture.has_value());
    EXPECT_TRUE(capture->typeIdentifiers.contains(QString(Type::selfWrite)));
    EXPECT_TRUE(capture->representations.isEmpty());
    // A readCapture without typesOnly reads both fileURLs in full.
    EXPECT_EQ(waitForCapture(clipboard)->representations.size(), 2) << "read whole when asked";
}

TEST_F(X11ClipboardTest, ALargeFormatIsServedInChunksWithoutTheGuiThread)
{
    X11Clipboard clipboard([] { return true; }, m_resolver);
    // 6 MiB of files, and their text: each more than one chunk of 4 MiB.
    PasteboardPayload payload;
    QByteArray list;
    QByteArray text;
    // What GTK file managers paste: the files, as a copy.
    QByteArray copied = "copy";
    // 150000 addresses of 38 bytes, each plus CRLF, make 6,000,000 bytes of uri-list. The text
    // form has 36 bytes per address plus newlines, 5,549,999 bytes in all.
    for (int i = 0; i < 150000; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(6, '0');
        const QByteArray url = "file:///tmp/a%20folder/file-" + number + ".txt";
        payload.representations.append({QString(Type::fileURL), url});
        list += url + "\r\n";
        // copied builds the x-special/gnome-copied-files form: the word copy, then each address on
        // a line of its own.
        copied += '\n' + url;
        // The text form joins the decoded addresses with single newlines and has no trailing
        // newline.
        if (i > 0)
            text += '\n';
        text += "file:///tmp/a folder/file-" + number + ".txt";
    }
    const qint64 before = clipboard.changeCount();
    clipboard.write(payload);
    ASSERT_TRUE(waitUntil([&] { return clipboard.changeCount() > before; }));
    // The primary selection is taken too, so both selections are read below.
    clipboard.copyToSelection();

    for (const char *selection : {"clipboard", "primary"}) {
        SCOPED_TRACE(selection);
        const QStringList xclip{QStringLiteral("-o"), QStringLiteral("-selection"), QLatin1String(selection),
                                QStringLiteral("-t")};
        EXPECT_EQ(runTool(QStringLiteral("xclip"), xclip + QStringList{QStringLiteral("text/uri-list")}), list);
        EXPECT_EQ(runTool(QStringLiteral("xclip"), xclip + QStringList{QStringLiteral("UTF8_STRING")}), text);
        EXPECT_EQ(runTool(QStringLiteral("xclip"), xclip + QStringList{QStringLiteral("x-special/gnome-copied-files")}),
                  copied);
    }
    // A browser's read: the first entry, in UTF-16.
    const QString first = QStringLiteral("file:///tmp/a%20folder/file-000000.txt\r\n");
    // The expected bytes are the QString's UTF-16 code units as they lie in memory, two bytes per
    // unit.
    EXPECT_EQ(runTool(QStringLiteral("xclip"),
                      {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-t"), QStringLiteral("text/x-moz-url")}),
              QByteArray(reinterpret_cast<const char *>(first.constData()), first.size() * 2));

    for (const QByteArray &target : {QByteArray("text/uri-list"), QByteArray("UTF8_STRING")}) {
        SCOPED_TRACE(target.constData());
        std::atomic<bool> answered = false;
        QFuture<SelectionRead> reading = QtConcurrent::run([&] { return readSelection(target, answered); });
        ASSERT_TRUE(waitUntil([&] { return answered.load(); }));
        // From here on the GUI thread handles no event: the chunks come all the same.
        reading.waitForFinished();
        const SelectionRead read = reading.result();
        // A value this size goes by INCR. Every chunk must be at most 4 MiB (4 << 20 bytes), and
        // there must be more than one chunk.
        EXPECT_EQ(read.answerType, "INCR");
        EXPECT_TRUE(read.complete);
        EXPECT_GT(read.chunks.size(), 1u);
        for (const qsizetype chunk : read.chunks)
            EXPECT_LE(chunk, 4 << 20);
        EXPECT_EQ(read.bytes, target == "UTF8_STRING" ? text : list);
    }
}

TEST_F(X11ClipboardTest, TheSelectionIsTakenOnlyWhenAskedFor)
{
    X11Clipboard clipboard([] { return true; }, m_resolver);
    const QStringList primary{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")};
    const qint64 before = clipboard.changeCount();
    clipboard.write(PasteboardPayload{{{QString(Type::plainText), "written by Quorin"}}});
    EXPECT_TRUE(waitUntil([&] { return clipboard.changeCount() > before; }));
    // A write alone, e.g. a copy rewritten as plain text, leaves the user's selection be.
    EXPECT_EQ(runTool(QStringLiteral("xclip"), primary), std::nullopt);

    clipboard.copyToSelection();
    EXPECT_EQ(runTool(QStringLiteral("xclip"), primary), QByteArray("written by Quorin"));
}

TEST_F(X11ClipboardTest, ACopyElsewhereIsReadEvenBeforeQtHearsTheClipboardWasTaken)
{
    X11Clipboard clipboard([] { return true; }, m_resolver);
    const qint64 before = clipboard.changeCount();
    clipboard.write(PasteboardPayload{{{QString(Type::plainText), "written by Quorin"}}});
    ASSERT_TRUE(waitUntil([&] { return clipboard.changeCount() > before; }));

    // Another application takes the clipboard while this thread handles no
    // events, so Qt has not yet heard that it lost the clipboard.
    QProcess owner;
    // Blocking waits on a plain QProcess keep this thread from handling events until ready has
    // been read.
    owner.start(clipboardOwnerProgram(),
                {QStringLiteral("--wm-class"), QStringLiteral("quorin-test-owner"), QStringLiteral("QuorinTestOwner"),
                 QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), QStringLiteral("copied elsewhere")});
    ASSERT_TRUE(owner.waitForStarted(30000));
    while (!owner.canReadLine())
        ASSERT_TRUE(owner.waitForReadyRead(30000)) << owner.readAllStandardError().toStdString();
    ASSERT_EQ(owner.readLine(), QByteArray("ready\n"));
    // taken must be at least two past before, one change for Quorin's write and one for the other
    // owner's, even though Qt has not yet been told of the second.
    const qint64 taken = clipboard.changeCount();
    ASSERT_GT(taken, before + 1);

    const auto capture = waitForCapture(clipboard);
    ASSERT_TRUE(capture.has_value());
    EXPECT_EQ(capture->representations, (QList<RawRepresentation>{{QString(Type::plainText), "copied elsewhere"}}));
    EXPECT_FALSE(capture->typeIdentifiers.contains(QString(Type::selfWrite)));
    EXPECT_EQ(capture->sourceBundleID, QStringLiteral("org.quorin.test.Owner"));
    // The capture must be the other owner's, at that same count, not Quorin's write.
    EXPECT_EQ(capture->changeCount, taken);
    owner.kill();
    owner.waitForFinished();
}

} // namespace
} // namespace quorin
