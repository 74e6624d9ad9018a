/*
 * Tests the live preview window from request to widgets: each test gives a request to a live
 * client, takes the panel's window, waits until content is in place, then inspects the child
 * widget that shows it. Most requests come through inPlace as a file URL, so the window must open
 * the file and choose its kind and title itself. The fixture points XDG_RUNTIME_DIR at a temporary
 * folder before it makes the client and the panel, and writes every test file into a second
 * temporary folder. The page test pairs a loopback listener with recorded URL handlers to check
 * that neither loading nor a click reaches the network or the desktop.
 */
#include "ClientsLive/QuickLook/QuickLookWindow.h"
#include "ClientsLive/QuickLook/QuickLookClientLive.h"
#include "ClientsLive/QuickLook/QuickLookImageView.h"
#include "ClientsLive/QuickLook/QuickLookPanel.h"
#include "ClientsLive/QuickLook/QuickLookTextView.h"

#include "Domain/PasteboardTypeID.h"
#include "LinkRecorder.h"
#include "support/ImageFixtures.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin {
namespace {

using namespace std::chrono_literals;

// A TCP listener on loopback that only counts who tries to connect.
class LoopbackListener {
public:
    // Binds with port zero, so the kernel picks a free port, and reads the chosen port back with
    // getsockname.
    LoopbackListener()
    {
        // Non-blocking, so accept4 in connections() returns at once when nobody is waiting instead
        // of hanging the test.
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Passed in and out: getsockname overwrites it with the size it fills.
        socklen_t length = sizeof address;
        // A failing step is only reported; the object is still built, so the test goes on and
        // fails where it relies on the listener.
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback listener";
        // For example, a kernel-chosen port 40000 is stored here in host order and used by url().
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(m_socket); }

    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1StringView(path));
    }

    // Counts, and closes at once, every connection queued since the last call, so a second call
    // sees only newer ones.
    int connections()
    {
        int count = 0;
        // The loop ends at the first accept4 failure, which on this non-blocking socket includes
        // an empty queue.
        for (int client; (client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++count)
            ::close(client);
        return count;
    }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

class QuickLookWindowTest : public ::testing::Test {
protected:
    // Returns the path even when writing failed, so the caller goes on and the reported failure
    // explains later mismatches.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "could not write " << path.toStdString();
        return path;
    }

    // A request with no title, name or text, only a file URL, so everything shown must come from
    // the file; "small.png" gives the title "small".
    static QuickLookPreviewRequest inPlace(const QString &path)
    {
        return QuickLookPreviewRequest{
            .itemID = ID<ClipboardItem>(),
            .kind = ContentKind::file,
            .title = std::nullopt,
            .name = std::nullopt,
            .textContent = std::nullopt,
            .representations = {RawRepresentation{.uti = QString(PasteboardTypeID::fileURL),
                                                  .data = QUrl::fromLocalFile(path).toEncoded()}},
        };
    }

    // Previews the request and waits until its content is in place.
    QuickLookWindow *preview(const QuickLookPreviewRequest &request)
    {
        // Shows the request through the client; the window is then reached through the shared
        // panel, not through the client.
        m_client.preview(request);
        QuickLookWindow *window = m_panel->window();
        EXPECT_TRUE(window && window->isVisible());
        if (!window)
            return nullptr;
        // Content shown at once leaves shownKind set and skips the wait; otherwise the spy catches
        // contentShown for up to 30 seconds.
        if (!window->shownKind()) {
            QSignalSpy shown(window, &QuickLookWindow::contentShown);
            EXPECT_TRUE(shown.wait(30'000));
        }
        return window;
    }

    // Members are built in this order: the runtime folder must exist before the environment points
    // at it, and both before the client and panel below are made.
    QTemporaryDir m_runtime;
    testing::ScopedEnvironment m_environment{"XDG_RUNTIME_DIR", m_runtime.path()};
    QTemporaryDir m_filesFolder;
    QDir m_files{m_filesFolder.path()};
    QuickLookClient m_client = liveQuickLookClient();
    std::shared_ptr<QuickLookPanel> m_panel = QuickLookPanel::shared();
};

TEST_F(QuickLookWindowTest, ShowsAPictureWithItsProportionsNeverEnlarged)
{
    // The PNG bytes travel in the request itself, so the title given here is used as it stands.
    const QuickLookPreviewRequest wide{
        .itemID = ID<ClipboardItem>(),
        .kind = ContentKind::image,
        .title = QStringLiteral("Panorama"),
        .name = std::nullopt,
        .textContent = std::nullopt,
        .representations = {RawRepresentation{.uti = QString(PasteboardTypeID::png),
                                              .data = testing::encoded(testing::halves(QSize(3000, 1000)), "png")}},
    };
    QuickLookWindow *window = preview(wide);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Panorama"));
    ASSERT_EQ(window->shownKind(), QuickLookContent::Kind::image);
    auto *view = window->findChild<QuickLookImageView *>();
    ASSERT_TRUE(view && view->isVisible());
    // Brought down to fit the 1280 x 800 screen, the proportions kept.
    const QRect shown = view->imageRect();
    EXPECT_LE(shown.width(), 1280);
    // 3000 by 1000 is a ratio of 3; the tolerance allows for pixel rounding when the picture is
    // scaled down.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 3.0, 0.02);
    EXPECT_TRUE(window->frameGeometry().intersects(QRect(0, 0, 1280, 800)));
    // Red above blue, as in the source.
    const QImage drawn = view->grab().toImage();
    EXPECT_TRUE(testing::roughly(drawn.pixelColor(shown.center().x(), shown.top() + 5), Qt::red));
    EXPECT_TRUE(testing::roughly(drawn.pixelColor(shown.center().x(), shown.bottom() - 5), Qt::blue));

    // A 30 by 20 picture is far smaller than the screen, so it must stay at its own size rather
    // than grow.
    const QString small = write(QStringLiteral("small.png"), testing::encoded(testing::halves(QSize(30, 20)), "png"));
    window = preview(inPlace(small));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("small"));
    // view is the image view found for the first preview, so this also expects the window to reuse
    // it.
    EXPECT_EQ(view->imageRect().size(), QSize(30, 20));
}

TEST_F(QuickLookWindowTest, ShowsTextExactly)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        QString text;
    };
    const QString sample = QStringLiteral("Grüße\n\tindented  line\r\nlast 😀");
    const Case cases[] = {
        {"UTF-8", sample.toUtf8(), sample},
        {"invalid bytes replaced", QByteArray("a\xff") + "b", QStringLiteral("a\uFFFDb")},
        {"UTF-16 with a byte order mark",
         QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char *>(sample.utf16()), sample.size() * 2),
         sample},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes the same name; opening for writing empties the file first, so no
        // earlier bytes remain.
        QuickLookWindow *window = preview(inPlace(write(QStringLiteral("note.txt"), c.bytes)));
        ASSERT_TRUE(window);
        ASSERT_EQ(window->shownKind(), QuickLookContent::Kind::text);
        const auto *view = window->findChild<QPlainTextEdit *>();
        ASSERT_TRUE(view && view->isVisible());
        EXPECT_TRUE(view->isReadOnly());
        // The editor shows a CR LF pair as one line break.
        EXPECT_EQ(view->toPlainText(), QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

TEST_F(QuickLookWindowTest, TextShowsInTheGivenLookInAWindowSizedToIt)
{
    // A dark look with a 13-pixel font, as the panel gives it.
    QPalette dark(QColor(245, 245, 247), QColor(30, 30, 32));
    dark.setColor(QPalette::Text, QColor(245, 245, 247));
    QFont font = QApplication::font();
    font.setPixelSize(13);
    m_panel->setLook(dark, font);

    struct Case {
        const char *what;
        QString text;
        QSize least;
        QSize most;
        bool scrolls;
        QTextOption::WrapMode wrap;
    };
    const QString longLine = QStringLiteral("word ").repeated(400);
    const Case cases[] = {
        {"two short lines", QStringLiteral("Invoice 42\nDue Friday"), QSize(100, 60), QSize(240, 160), false,
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"one long line wraps in the column", longLine, QSize(500, 300), QSize(640, 720), false,
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"many lines scroll", QStringLiteral("line\n").repeated(2000), QSize(240, 720), QSize(640, 720), true,
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a word of 400,000 letters breaks anywhere", QStringLiteral("x").repeated(400'000), QSize(500, 720),
         QSize(640, 720), true, QTextOption::WrapAnywhere},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QuickLookWindow *window = preview(inPlace(write(QStringLiteral("note.txt"), c.text.toUtf8())));
        ASSERT_TRUE(window);
        auto *view = window->findChild<QPlainTextEdit *>();
        ASSERT_TRUE(view && view->isVisible());
        // Lets the window apply the size it chose for the new text before it is measured.
        QCoreApplication::processEvents();
        const QSize size = window->size();
        EXPECT_GE(size.width(), c.least.width()) << size.width();
        EXPECT_GE(size.height(), c.least.height()) << size.height();
        EXPECT_LE(size.width(), c.most.width()) << size.width();
        EXPECT_LE(size.height(), c.most.height()) << size.height();
        // Scrolling is expected only where the text is taller than the largest allowed window,
        // which is 720 pixels high in every case here.
        EXPECT_EQ(view->verticalScrollBar()->maximum() > 0, c.scrolls) << view->document()->lineCount() << " lines";
        EXPECT_EQ(view->wordWrapMode(), c.wrap);
        EXPECT_EQ(view->font().pixelSize(), 13);
        // The page in the window's colours, not a white one.
        EXPECT_EQ(view->palette().color(QPalette::Base), QColor(30, 30, 32));
        EXPECT_EQ(view->palette().color(QPalette::Text), QColor(245, 245, 247));
        EXPECT_EQ(window->palette().color(QPalette::Window), QColor(30, 30, 32));
        // The column stays readable when the window is made wide.
        window->resize(1200, size.height());
        QCoreApplication::processEvents();
        EXPECT_LE(view->viewport()->width(), QuickLookTextView::maxColumnWidth);
        // Puts the window back to its chosen size before the next case.
        window->resize(size);
    }
}

TEST_F(QuickLookWindowTest, ShowsAPageWithoutLoadingAnythingButDataImages)
{
    LoopbackListener server;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(40, 40, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString local = write(QStringLiteral("local.png"), testing::encoded(red, "png"));
    // The blue picture embedded as a data URL; red is used only by the local file, so a red pixel
    // would mean the file was read.
    const QString dataImage =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(testing::encoded(blue, "png").toBase64());
    const QString page = QStringLiteral(R"(<html><head><meta charset="utf-8">
<link rel="stylesheet" href="%1"><script src="%2">document.write("scripted")</script>
<script>document.write("inline script")</script></head>
<body><p>Visible words</p><p><a href="%3">a link</a></p>
<img src="%4"><img src="%5"><img src="file://%5"><img src="%6"></body></html>)")
                             .arg(server.url("/style.css"), server.url("/script.js"), server.url("/next"),
                                  server.url("/remote.png"), local, dataImage);
    QuickLookWindow *window = preview(inPlace(write(QStringLiteral("page.html"), page.toUtf8())));
    ASSERT_TRUE(window);
    ASSERT_EQ(window->shownKind(), QuickLookContent::Kind::html);
    auto *view = window->findChild<QTextBrowser *>();
    ASSERT_TRUE(view && view->isVisible());
    QTextDocument *document = view->document();

    const QString text = document->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Visible words")));
    // Neither script's output nor its source may appear: "scripted" and "inline script" both
    // contain "script".
    EXPECT_FALSE(text.contains(QStringLiteral("script")));

    // Drawn: the data image, and nothing of the local file.
    const QImage drawn = view->viewport()->grab().toImage();
    int redPixels = 0, bluePixels = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor colour = drawn.pixelColor(x, y);
            // Exact colour matches, so only unscaled, unblended pixels are counted.
            redPixels += colour == QColor(Qt::red);
            bluePixels += colour == QColor(Qt::blue);
        }
    }
    EXPECT_EQ(redPixels, 0);
    EXPECT_GT(bluePixels, 0);
    // The data image is held by the document as a QImage, while the three addresses below must
    // never have been resolved.
    EXPECT_EQ(document->resource(QTextDocument::ImageResource, QUrl(dataImage)).userType(), QMetaType::QImage);
    for (const QUrl &url : {QUrl(local), QUrl::fromLocalFile(local), QUrl(server.url("/remote.png"))})
        EXPECT_FALSE(document->resource(QTextDocument::ImageResource, url).isValid()) << url.toString().toStdString();

    // A click on the link goes nowhere, not to the desktop's browser either.
    testing::LinkRecorder opened;
    // Routes http and https opening to the recorder, so any attempt to open the link in a browser
    // is caught instead of leaving the test.
    for (const char *scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
    QSignalSpy clicked(view, &QTextBrowser::anchorClicked);
    QTextCursor onLink = document->find(QStringLiteral("a link"));
    ASSERT_FALSE(onLink.isNull());
    // Two characters into the link, so the centre of the cursor rectangle lies on the anchor text
    // rather than on its edge.
    onLink.setPosition(onLink.selectionStart() + 2);
    const QString before = document->toHtml();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(onLink).center());
    // The click is noticed once, but the view keeps its document, the page is unchanged and no
    // source is set, so nothing was followed.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(view->document(), document);
    EXPECT_EQ(document->toHtml(), before);
    EXPECT_TRUE(view->source().isEmpty());

    // Nothing can reach the server later: the page asked for its resources
    // while it was laid out and drawn, the click was handled at once, and
    // what either left for the event loop has run now.
    QCoreApplication::sendPostedEvents();
    for (const char *scheme : {"http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    EXPECT_EQ(opened.links, QList<QUrl>());
    // Zero connections means the stylesheet, the scripts, the remote image and the link were never
    // fetched.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(QuickLookWindowTest, ShowsRtfFormattedAndSurvivesDeepNesting)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Caf\\'e9 {\\b strong} \\u8364? price}";
    QuickLookWindow *window = preview(inPlace(write(QStringLiteral("letter.rtf"), rtf)));
    ASSERT_TRUE(window);
    ASSERT_EQ(window->shownKind(), QuickLookContent::Kind::rtf);
    auto *view = window->findChild<QTextBrowser *>();
    ASSERT_TRUE(view && view->isVisible());
    EXPECT_EQ(view->document()->toPlainText(), QStringLiteral("Café strong € price"));
    QTextCursor strong = view->document()->find(QStringLiteral("strong"));
    ASSERT_FALSE(strong.isNull());
    EXPECT_EQ(strong.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(view->document()->find(QStringLiteral("Café")).charFormat().fontWeight(), QFont::Normal);

    // Ten thousand nested groups; only "outer" is expected, so text past the depth bound is
    // dropped rather than shown.
    const QByteArray deep = "{\\rtf1 outer" + QByteArray(10'000, '{') + "x" + QByteArray(10'000, '}') + "}";
    window = preview(inPlace(write(QStringLiteral("deep.rtf"), deep)));
    ASSERT_EQ(window->shownKind(), QuickLookContent::Kind::rtf);
    // view is the text browser from the first preview, so the window is also expected to reuse it.
    EXPECT_EQ(view->document()->toPlainText(), QStringLiteral("outer"));
}

TEST_F(QuickLookWindowTest, ShowsOtherFilesByIconNameAndSize)
{
    // Byte i holds i times 7 truncated to a byte, starting with zero, so the file cannot pass as
    // text.
    QByteArray binary(10 * 1024, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    const QString path = write(QStringLiteral("blob.bin"), binary);
    QuickLookWindow *window = preview(inPlace(path));
    ASSERT_TRUE(window);
    ASSERT_EQ(window->shownKind(), QuickLookContent::Kind::file);
    const auto *name = window->findChild<QLabel *>(QStringLiteral("name"));
    const auto *size = window->findChild<QLabel *>(QStringLiteral("size"));
    ASSERT_TRUE(name && size);
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("blob.bin"));
    EXPECT_TRUE(size->isVisible());
    // The size shown is the current locale's formatting of 10,240 bytes.
    EXPECT_EQ(size->text(), QLocale().formattedDataSize(10 * 1024));

    // A folder and a missing file: their names, no size.
    for (const QString &other : {m_files.path(), m_files.filePath(QStringLiteral("gone.pdf"))}) {
        window = preview(inPlace(other));
        ASSERT_EQ(window->shownKind(), QuickLookContent::Kind::file);
        EXPECT_EQ(name->text(), QFileInfo(other).fileName());
        EXPECT_FALSE(size->isVisible());
    }
}

TEST_F(QuickLookWindowTest, AFifoIsNeverOpened)
{
    const QString fifo = m_files.filePath(QStringLiteral("pipe"));
    // Opening a FIFO for reading blocks until a writer appears, so a preview that read it would
    // hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Named as a text file, so that only its kind keeps it from being read.
    const QString named = m_files.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(named).constData(), 0600), 0);
    for (const QString &path : {fifo, named}) {
        QuickLookWindow *window = preview(inPlace(path));
        ASSERT_TRUE(window);
        ASSERT_EQ(window->shownKind(), QuickLookContent::Kind::file);
        EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("name"))->text(), QFileInfo(path).fileName());
        EXPECT_FALSE(window->findChild<QLabel *>(QStringLiteral("size"))->isVisible());
    }
}

TEST_F(QuickLookWindowTest, OneWindowServesEveryPreviewAndEveryValue)
{
    // A second live client; its preview must still land in the same window as the fixture's
    // client.
    const QuickLookClient other = liveQuickLookClient();
    const auto windows = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<QuickLookWindow *>(widget) != nullptr;
        return count;
    };
    QuickLookWindow *first = preview(inPlace(write(QStringLiteral("a.txt"), "a")));
    other.preview(inPlace(write(QStringLiteral("b.txt"), "b")));
    QuickLookWindow *third = preview(inPlace(write(QStringLiteral("c.txt"), "c")));
    // The first and third previews return the same pointer, and the window shows only the latest
    // file.
    EXPECT_EQ(first, third);
    EXPECT_EQ(windows(), 1);
    EXPECT_EQ(third->windowTitle(), QStringLiteral("c"));
    EXPECT_EQ(third->findChild<QPlainTextEdit *>()->toPlainText(), QStringLiteral("c"));

    // Escape closes it; the next preview shows the same window again.
    QTest::keyClick(third, Qt::Key_Escape);
    EXPECT_FALSE(third->isVisible());
    EXPECT_EQ(preview(inPlace(write(QStringLiteral("d.txt"), "d"))), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(windows(), 1);
}

TEST_F(QuickLookWindowTest, SymbolicThemeIconsLoad)
{
    // Adwaita's symbolic icons exist only as SVG: they need Qt's SVG icon
    // engine, which the image decoder's refusal of SVG must leave working.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    const QIcon icon = QIcon::fromTheme(QStringLiteral("edit-copy-symbolic"));
    ASSERT_FALSE(icon.isNull());
    // A non-null pixmap shows the SVG was actually drawn, not just that the icon was found.
    EXPECT_FALSE(icon.pixmap(QSize(16, 16)).isNull());
}

} // namespace
} // namespace quorin
