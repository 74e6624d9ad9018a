#pragma once

#include "ClientsLive/QuickLook/QuickLookContent.h"
#include "ClientsLive/QuickLook/QuickLookItem.h"

#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTextBrowser;
class QTextDocument;

namespace quorin {

class QuickLookImageView;
class QuickLookTextView;

// The preview window: a titled top-level window that shows one file by its
// type (an image, text, an HTML page, RTF, or else the type's icon, the
// name and the size). showItem() shows the title at once and fills in the
// content when it has been read and decoded on a worker; Escape (or
// Ctrl+period) closes the window, which only hides it. GUI thread.
class QuickLookWindow final : public QWidget {
    Q_OBJECT
public:
    QuickLookWindow();
    ~QuickLookWindow() override;

    // Shows `item`, raised and activated, sized to its content within the
    // screen. An earlier item still being read is dropped.
    void showItem(const QuickLookItem &item);

    // The colours of the whole window and the font of its text.
    void setLook(const QPalette &palette, const QFont &textFont);

    // The item shown, and the kind of its content once it is in place.
    const std::optional<QuickLookItem> &item() const { return m_item; }
    std::optional<QuickLookContent::Kind> shownKind() const { return m_shownKind; }

Q_SIGNALS:
    // The content of the item last asked for is in place.
    void contentShown();

private:
    void present(QuickLookContent content);
    void showDocument(QTextDocument *document);
    void fitToScreen(QSize content);
    QScreen *targetScreen() const;
    QSize screenBound() const;

    std::optional<QuickLookItem> m_item;
    std::optional<QuickLookContent::Kind> m_shownKind;
    quint64 m_generation = 0;
    // The generation last asked for, read by the loader to skip stale items.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);

    QStackedWidget *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QuickLookImageView *m_imageView = nullptr;
    QuickLookTextView *m_textView = nullptr;
    QTextBrowser *m_documentView = nullptr;
    QPointer<QTextDocument> m_document;
    QWidget *m_filePage = nullptr;
    QLabel *m_fileIcon = nullptr;
    QLabel *m_fileName = nullptr;
    QLabel *m_fileSize = nullptr;

    // Last: destroyed (and waited for) first.
    QThreadPool m_loader;
};

} // namespace quorin
