/*
 * Shows one reusable top-level window for editing a snippet's text. The controller owns the Window
 * for its whole life. Each present() stores new save and close callbacks and swaps in a fresh View
 * built for the item. Saving disables itself until an outcome arrives: continueOn delivers the
 * future's result, a true result closes the window, and anything else shows the error row. Every
 * close of the window goes through windowClosed, which runs the presentation's close callback once
 * and drops the save callback. A View that has been replaced ignores any outcome that arrives
 * late.
 */
#include "PanelFeature/SnippetEditor/SnippetEditorWindowController.h"

#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "Core/Graphemes.h"
#include "Core/LongWord.h"
#include "PanelFeature/Style/PanelTheme.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin {

namespace {

constexpr QSize initialSize(760, 460);
constexpr QSize minimumSize(520, 320);

// Text that is more than white space and line breaks.
bool hasVisibleText(QStringView text)
{
    // Example: "  \n" gives false and " a" gives true.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

QString trimmedUnlessEmpty(const std::optional<QString> &text)
{
    // No value and all-white-space text both give an empty string, so callers fall through to the
    // next choice.
    return text ? text->trimmed() : QString();
}

// A secondary text colour of the window's palette.
QColor secondaryText(const QWidget &widget)
{
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

void setTextColor(QWidget &widget, const QColor &color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}

std::unique_ptr<QFrame> divider()
{
    auto line = std::make_unique<QFrame>();
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// One line of text, cut with "…" at the end when it does not fit.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

    // A zero minimum width lets the layout shrink the label below its text, and paintEvent then
    // elides it.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

// The window: an ordinary top-level window whose close event, however it
// came, ends the presentation.
class SnippetEditorWindowController::Window final : public QWidget {
public:
    // With CustomizeWindowHint only the listed hints apply, so the window has a title, a close
    // button and a maximize button but no minimize button.
    explicit Window(std::function<void()> onClosed)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                               | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
        , m_onClosed(std::move(onClosed))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The window is only hidden, not deleted; the controller reuses it on the next present.
        event->accept();
        // Runs for every close: the title-bar button, the shortcuts, Cancel and a successful save.
        m_onClosed();
    }

private:
    const std::function<void()> m_onClosed;
};

// The content of one presentation: header, editor, count and buttons.
class SnippetEditorWindowController::View final : public QWidget {
public:
    // Built without a parent; present() adds it to the window's layout, which takes ownership.
    View(const ClipboardItem &item, const QString &initialText, std::function<void(const QString &)> onSave,
         std::function<void()> onCancel)
        : m_onSave(std::move(onSave))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        auto *header = new QVBoxLayout;
        header->setContentsMargins(16, 12, 16, 12);
        header->setSpacing(4);
        name = new ElidedLabel(displayName(item));
        name->setFont(PanelTheme::font(15, PanelTheme::semibold));
        header->addWidget(name);
        kind = new QLabel(kindLine(item.kind));
        kind->setFont(PanelTheme::font(12));
        setTextColor(*kind, secondaryText(*this));
        header->addWidget(kind);
        layout->addLayout(header);
        // release() hands the frame to the layout, which reparents it to this view.
        layout->addWidget(divider().release());

        editor = new QPlainTextEdit;
        editor->setFrameShape(QFrame::NoFrame);
        editor->setFont(PanelTheme::font(13, QFont::Normal, true));
        // Breaking lines at words looks for the end of each word first: over
        // a word of hundreds of thousands of characters (an encoded blob)
        // that is quadratic, seconds for one paint. Such a text wraps
        // anywhere.
        if (hasLongWord(initialText))
            editor->setWordWrapMode(QTextOption::WrapAnywhere);
        // The text is set after the wrap mode, so it is never laid out with word breaking first.
        editor->setPlainText(initialText);
        auto *editorBox = new QVBoxLayout;
        editorBox->setContentsMargins(12, 12, 12, 12);
        editorBox->addWidget(editor);
        // A stretch factor of 1 gives the editor all the extra height when the window grows.
        layout->addLayout(editorBox, 1);
        layout->addWidget(divider().release());

        auto *bottom = new QVBoxLayout;
        bottom->setContentsMargins(16, 16, 16, 16);
        bottom->setSpacing(8);
        error = new QWidget;
        auto *errorRow = new QHBoxLayout(error);
        errorRow->setContentsMargins(0, 0, 0, 0);
        errorRow->setSpacing(4);
        const QColor red(0xFF, 0x3B, 0x30);
        const QFont caption = PanelTheme::caption();
        auto *errorSymbol = new QLabel;
        errorSymbol->setPixmap(SymbolIcons::pixmap(u"exclamationmark.triangle.fill", QFontMetricsF(caption).height(),
                                                   red, devicePixelRatioF()));
        errorSymbol->setAlignment(Qt::AlignTop);
        errorRow->addWidget(errorSymbol);
        errorText = new QLabel(SnippetEditorWindowController::tr("Quorin could not save this snippet."));
        errorText->setFont(caption);
        errorText->setWordWrap(true);
        setTextColor(*errorText, red);
        errorRow->addWidget(errorText, 1);
        // Hidden until a save fails. Any edit hides it again through textChanged.
        error->hide();
        bottom->addWidget(error);

        auto *row = new QHBoxLayout;
        count = new QLabel;
        count->setFont(PanelTheme::font(12));
        setTextColor(*count, secondaryText(*this));
        row->addWidget(count);
        row->addStretch(1);
        cancel = new QPushButton(SnippetEditorWindowController::tr("Cancel"));
        // With auto-default, Return on a focused button presses it.
        cancel->setAutoDefault(true);
        row->addWidget(cancel);
        save = new QPushButton(SnippetEditorWindowController::tr("Save"));
        // Return on the focused button presses it; Return in the editor is a
        // line break, and Ctrl+Return saves from anywhere.
        save->setAutoDefault(true);
        row->addWidget(save);
        bottom->addLayout(row);
        layout->addLayout(bottom);

        connect(editor, &QPlainTextEdit::textChanged, this, [this] { textChanged(); });
        // The cancel callback is moved into the lambda and runs on every click.
        connect(cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] { onCancel(); });
        connect(save, &QPushButton::clicked, this, [this] { saveIfPossible(); });
        // The count and the Save state are correct before the first edit.
        update(editor->toPlainText());
    }

    // Once until the outcome comes: a save is stored off the GUI thread.
    void saveIfPossible()
    {
        // A second click, or Ctrl+Return, while a save is pending does nothing. On success the
        // window closes and this view is replaced at the next present, so the flag is never reset.
        if (save->isEnabled() && !m_saving) {
            m_saving = true;
            m_onSave(editor->toPlainText());
        }
    }

    void showError()
    {
        // Clears the pending flag so the user can try again after a failure.
        m_saving = false;
        error->show();
    }

    ElidedLabel *name;
    QLabel *kind;
    QPlainTextEdit *editor;
    QWidget *error;
    QLabel *errorText;
    QLabel *count;
    QPushButton *cancel;
    QPushButton *save;

private:
    void textChanged()
    {
        error->hide();
        update(editor->toPlainText());
    }

    void update(QStringView text)
    {
        count->setText(countText(text));
        // Save is disabled while the text is only white space, which also blocks saveIfPossible.
        save->setEnabled(hasVisibleText(text));
    }

    const std::function<void(const QString &)> m_onSave;
    bool m_saving = false;
};

SnippetEditorWindowController::SnippetEditorWindowController(QObject *parent)
    : QObject(parent)
    , m_window(std::make_unique<Window>([this] { windowClosed(); }))
{
    m_window->setWindowTitle(tr("Edit Snippet"));
    m_window->setMinimumSize(minimumSize);
    m_window->resize(initialSize);

    // Escape and Ctrl+period close; Ctrl+Return (Enter on the keypad too)
    // saves while the text can be saved.
    const QPointer<SnippetEditorWindowController> weak(this);
    const auto close = [weak] {
        if (weak)
            weak->m_window->close();
    };
    const auto save = [weak] {
        if (weak && weak->m_view)
            weak->m_view->saveIfPossible();
    };
    // Shortcuts parented to the window are active only while the window is active.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_Period})
        connect(new QShortcut(QKeySequence(key), m_window.get()), &QShortcut::activated, this, close);
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(key), m_window.get()), &QShortcut::activated, this, save);
}

SnippetEditorWindowController::~SnippetEditorWindowController()
{
    // The window goes without ending a presentation.
    m_onClose = {};
    // Any windowClosed call during the teardown finds empty callbacks and runs nothing.
    m_onSave = {};
    m_window.reset();
}

void SnippetEditorWindowController::present(const ClipboardItem &item, SaveFunction onSave,
                                            std::function<void()> onClose)
{
    // Presenting while already open replaces the earlier close callback without running it.
    m_onSave = std::move(onSave);
    m_onClose = std::move(onClose);

    // The text falls back from textContent to preview, then to an empty string.
    const QString initialText = item.textContent.value_or(item.preview.value_or(QString()));
    const QPointer<SnippetEditorWindowController> weak(this);
    auto *view = new View(
        item, initialText,
        [weak, item, save = m_onSave](const QString &text) {
            if (!weak)
                return;
            // Remembers which view asked, so the outcome can be matched against the view shown
            // when it arrives.
            const QPointer<View> saving = weak->m_view;
            // Without a save function, the save counts as an immediate success.
            const QFuture<bool> stored = save ? save(item, text) : QtFuture::makeReadyFuture(true);
            continueOn(weak.data(), stored, [weak, saving](const QFuture<bool> &finished) {
                // A later presentation has the window now.
                if (!saving || weak->m_view != saving)
                    return;
                // A missing result counts as failure and shows the error.
                if (finishedResult(finished).value_or(false))
                    weak->m_window->close();
                else
                    saving->showError();
            });
        },
        [weak] {
            if (weak)
                weak->m_window->close();
        });
    // The old view is hidden at once so only the new one shows; its deletion is deferred to the
    // event loop.
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = view;
    m_window->layout()->addWidget(view);
    m_window->setWindowTitle(windowTitle(item));

    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // A visible window uses its frame size, so the title bar is included when centring.
        const QSize size = m_window->isVisible() ? m_window->frameGeometry().size() : m_window->size();
        // Example: an area from 0 to 1919 has centre x 959, so a 760-wide window goes to 579.
        // std::max keeps the top-left inside the area when the window is larger than it.
        m_window->move(std::max(area.left(), area.center().x() - size.width() / 2),
                       std::max(area.top(), area.center().y() - size.height() / 2));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    view->editor->setFocus(Qt::OtherFocusReason);
}

void SnippetEditorWindowController::windowClosed()
{
    // Cleared before the call, so a close reached again from inside the callback finds nothing to
    // run.
    std::function<void()> close = std::exchange(m_onClose, {});
    m_onSave = {};
    if (close)
        close();
}

QWidget *SnippetEditorWindowController::window() const
{
    return m_window.get();
}
QPlainTextEdit *SnippetEditorWindowController::editor() const
{
    // These accessors return null until the first present().
    return m_view ? m_view->editor : nullptr;
}
QPushButton *SnippetEditorWindowController::saveButton() const
{
    return m_view ? m_view->save : nullptr;
}
QPushButton *SnippetEditorWindowController::cancelButton() const
{
    return m_view ? m_view->cancel : nullptr;
}
QLabel *SnippetEditorWindowController::countLabel() const
{
    return m_view ? m_view->count : nullptr;
}
QLabel *SnippetEditorWindowController::nameLabel() const
{
    return m_view ? m_view->name : nullptr;
}
QLabel *SnippetEditorWindowController::kindLabel() const
{
    return m_view ? m_view->kind : nullptr;
}

QLabel *SnippetEditorWindowController::errorLabel() const
{
    // isVisibleTo reports whether the error row would show with the window, so this returns a
    // label only after a failed save and before the next edit.
    return m_view && m_view->error->isVisibleTo(m_window.get()) ? m_view->errorText : nullptr;
}

QString SnippetEditorWindowController::displayName(const ClipboardItem &item)
{
    // The trimmed name comes first, then the trimmed title, then "Snippet".
    if (const QString name = trimmedUnlessEmpty(item.name); !name.isEmpty())
        return name;
    if (const QString title = trimmedUnlessEmpty(item.title); !title.isEmpty())
        return title;
    return QStringLiteral("Snippet");
}

QString SnippetEditorWindowController::kindLine(ContentKind kind)
{
    switch (kind) {
    case ContentKind::text:
        return QStringLiteral("Text snippet");
    case ContentKind::richText:
        return QStringLiteral("Rich text snippet");
    case ContentKind::image:
        return QStringLiteral("Image");
    case ContentKind::link:
        return QStringLiteral("Link snippet");
    case ContentKind::file:
        return QStringLiteral("File");
    case ContentKind::color:
        return QStringLiteral("Color snippet");
    }
    // Reached only by a value outside the listed kinds; the result is an empty line.
    return {};
}

QString SnippetEditorWindowController::windowTitle(const ClipboardItem &item)
{
    if (const QString name = trimmedUnlessEmpty(item.name); !name.isEmpty())
        return tr("Edit %1").arg(name);
    return tr("Edit Snippet");
}

QString SnippetEditorWindowController::countText(QStringView text)
{
    // The count comes from graphemeCount, not from the UTF-16 length of the text.
    return tr("%1 characters").arg(graphemeCount(text));
}

} // namespace quorin
