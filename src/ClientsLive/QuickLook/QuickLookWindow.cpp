#include "ClientsLive/QuickLook/QuickLookWindow.h"

#include "ClientsLive/QuickLook/QuickLookHtmlDocument.h"
#include "ClientsLive/QuickLook/QuickLookImageView.h"
#include "ClientsLive/QuickLook/QuickLookTextView.h"
#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace quorin {

namespace {

// Sizes of the window, in device-independent pixels.
constexpr QSize loadingSize(480, 360);
constexpr QSize documentSize(640, 720);
constexpr QSize fileSize(360, 240);
constexpr QSize smallestSize(240, 160);
// The share of the screen's free area the window may take.
constexpr double screenShare = 0.9;

void fillDocument(QTextDocument &document, const RtfText &text)
{
    QTextCursor cursor(&document);
    bool first = true;
    for (const RtfText::Paragraph &paragraph : text.paragraphs) {
        if (!std::exchange(first, false))
            cursor.insertBlock();
        for (const RtfText::Run &run : paragraph) {
            QTextCharFormat format;
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.italic);
            format.setFontUnderline(run.underline);
            cursor.insertText(run.text, format);
        }
    }
}

QIcon typeIcon(const QuickLookContent &content, const QStyle *style)
{
    for (const QString &name : {content.iconName, content.genericIconName}) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return style->standardIcon(content.iconName == u"inode-directory" ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

} // namespace

QuickLookWindow::QuickLookWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("QuickLookWindow"));
    m_loader.setMaxThreadCount(1);

    m_pages = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    m_loadingPage = new QWidget(m_pages);
    m_pages->addWidget(m_loadingPage);

    m_imageView = new QuickLookImageView(m_pages);
    m_pages->addWidget(m_imageView);

    m_textView = new QuickLookTextView(m_pages);
    m_pages->addWidget(m_textView);

    m_documentView = new QTextBrowser(m_pages);
    m_documentView->setOpenLinks(false);
    m_documentView->setOpenExternalLinks(false);
    m_pages->addWidget(m_documentView);

    m_filePage = new QWidget(m_pages);
    auto *fileLayout = new QVBoxLayout(m_filePage);
    fileLayout->addStretch();
    m_fileIcon = new QLabel(m_filePage);
    m_fileIcon->setAlignment(Qt::AlignCenter);
    m_fileName = new QLabel(m_filePage);
    m_fileName->setObjectName(QStringLiteral("name"));
    m_fileName->setAlignment(Qt::AlignCenter);
    m_fileName->setWordWrap(true);
    m_fileName->setTextFormat(Qt::PlainText);
    QFont nameFont = m_fileName->font();
    nameFont.setBold(true);
    m_fileName->setFont(nameFont);
    m_fileSize = new QLabel(m_filePage);
    m_fileSize->setObjectName(QStringLiteral("size"));
    m_fileSize->setAlignment(Qt::AlignCenter);
    m_fileSize->setTextFormat(Qt::PlainText);
    for (QLabel *label : {m_fileIcon, m_fileName, m_fileSize})
        fileLayout->addWidget(label);
    fileLayout->addStretch();
    m_pages->addWidget(m_filePage);

    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)}) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

void QuickLookWindow::setLook(const QPalette &palette, const QFont &textFont)
{
    setPalette(palette);
    setAutoFillBackground(true);
    m_textView->setFont(textFont);
}

QuickLookWindow::~QuickLookWindow()
{
    m_latest->store(0);
    m_loader.waitForDone();
}

void QuickLookWindow::showItem(const QuickLookItem &item)
{
    const quint64 generation = ++m_generation;
    m_item = item;
    m_shownKind.reset();
    setWindowTitle(item.title);
    m_pages->setCurrentWidget(m_loadingPage);
    if (!isVisible())
        fitToScreen(loadingSize);
    show();
    raise();
    activateWindow();

    m_latest->store(generation);
    const QFuture<QuickLookContent> loading =
        QtConcurrent::run(&m_loader, [path = item.path, box = screenBound(), latest = m_latest, generation] {
            // An item that is no longer wanted by the time its turn comes is
            // not read.
            return latest->load() == generation ? QuickLookContent::load(path, box) : QuickLookContent();
        });
    continueOn(this, loading, [this, generation](const QFuture<QuickLookContent> &loaded) {
        if (generation != m_generation)
            return;
        if (std::optional<QuickLookContent> content = finishedResult(loaded))
            present(std::move(*content));
    });
}

void QuickLookWindow::present(QuickLookContent content)
{
    switch (content.kind) {
    case QuickLookContent::Kind::image:
        m_imageView->setImage(std::move(content.image));
        m_pages->setCurrentWidget(m_imageView);
        fitToScreen(m_imageView->sizeHint());
        break;
    case QuickLookContent::Kind::text: {
        m_textView->showText(content.text, content.longWord);
        m_pages->setCurrentWidget(m_textView);
        QSize bound = documentSize;
        if (const QSize screen = screenBound(); screen.isValid())
            bound = bound.boundedTo(screen);
        fitToScreen(m_textView->fittedSize(content.text, bound));
        break;
    }
    case QuickLookContent::Kind::html: {
        auto *document = new QuickLookHtmlDocument(m_documentView);
        showDocument(document);
        document->addImages(content.images);
        document->setHtml(content.text);
        fitToScreen(documentSize);
        break;
    }
    case QuickLookContent::Kind::rtf: {
        auto *document = new QuickLookHtmlDocument(m_documentView);
        showDocument(document);
        fillDocument(*document, content.rtf);
        fitToScreen(documentSize);
        break;
    }
    case QuickLookContent::Kind::file:
        m_fileIcon->setPixmap(typeIcon(content, style()).pixmap(QSize(64, 64)));
        m_fileName->setText(content.name);
        m_fileSize->setText(content.size ? QLocale().formattedDataSize(*content.size) : QString());
        m_fileSize->setVisible(content.size.has_value());
        m_pages->setCurrentWidget(m_filePage);
        fitToScreen(fileSize);
        break;
    }
    m_shownKind = content.kind;
    Q_EMIT contentShown();
}

void QuickLookWindow::showDocument(QTextDocument *document)
{
    QPointer<QTextDocument> previous = std::exchange(m_document, document);
    m_documentView->setDocument(document);
    delete previous.data();
    m_pages->setCurrentWidget(m_documentView);
}

QScreen *QuickLookWindow::targetScreen() const
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

QSize QuickLookWindow::screenBound() const
{
    const QScreen *screen = targetScreen();
    if (!screen)
        return QSize();
    const QSize available = screen->availableGeometry().size();
    return QSize(int(available.width() * screenShare), int(available.height() * screenShare));
}

void QuickLookWindow::fitToScreen(QSize content)
{
    const QScreen *screen = targetScreen();
    QSize size = content.expandedTo(smallestSize);
    if (const QSize bound = screenBound(); bound.isValid())
        size = size.boundedTo(bound);
    resize(size);
    if (screen)
        move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
}

} // namespace quorin
