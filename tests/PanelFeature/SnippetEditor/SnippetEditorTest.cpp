/*
 * Tests the snippet editor window controller through its widgets and QTest input, using a fixture
 * that records each save and close. present hands the controller an item, a save function that
 * returns a QFuture<bool>, and a close function. The controller fills the editor, header, kind
 * line and count, then calls save with the item and the current text. A true outcome hides the
 * window and calls close once; a false outcome keeps the window open with an error line. One
 * window is reused across presentations, and after a close neither function is reached again.
 */
#include "PanelFeature/SnippetEditor/SnippetEditorWindowController.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quorin {
namespace {

// Builds an item from the given kind, text, preview, name and title, with every other field empty
// or zero and the hash fixed to "hash".
ClipboardItem item(ContentKind kind, std::optional<QString> textContent, std::optional<QString> preview = std::nullopt,
                   std::optional<QString> name = std::nullopt, std::optional<QString> title = std::nullopt)
{
    return ClipboardItem(ID<ClipboardItem>(), QStringLiteral("hash"), kind, std::move(title), std::move(name),
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(preview),
                         std::move(textContent), 0, 0, std::nullopt, QDateTime(), QDateTime(), 1);
}

ClipboardItem textItem(const QString &text)
{
    return item(ContentKind::text, text);
}

// One editor controller, with the saves and closes of its presentations
// recorded.
class SnippetEditorTest : public ::testing::Test {
protected:
    // The save function records the item's ID and the text, then answers with an already finished
    // future holding answer; the close function counts its calls in closes.
    void present(const ClipboardItem &shown, bool answer = true)
    {
        editor.present(
            shown,
            [this, answer](const ClipboardItem &saved, const QString &text) {
                saves.push_back({saved.id(), text});
                return QtFuture::makeReadyFuture(answer);
            },
            [this] { ++closes; });
    }

    QPlainTextEdit &text() { return *editor.editor(); }
    QString count() const { return editor.countLabel()->text(); }
    bool isOpen() const { return editor.window()->isVisible(); }

    // Waits for the window to become the active window, as the shortcuts
    // need; true when it did.
    bool activate()
    {
        // setActiveWindow only requests activation; qWaitForWindowActive then waits for it and
        // returns false if it does not arrive in time.
        QApplication::setActiveWindow(editor.window());
        return QTest::qWaitForWindowActive(editor.window());
    }

    struct Save {
        ID<ClipboardItem> item;
        QString text;
    };

    // saves and closes accumulate over a whole test, so loops that need counts per run either
    // reset them or take a baseline.
    SnippetEditorWindowController editor;
    std::vector<Save> saves;
    int closes = 0;
};

TEST_F(SnippetEditorTest, StartsFromTheTextContentThenThePreviewThenNothing)
{
    // textContent wins over preview; an image with neither leaves the editor empty and Save
    // disabled.
    present(item(ContentKind::text, "whole text", "preview"));
    EXPECT_EQ(text().toPlainText(), "whole text");
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    present(item(ContentKind::text, std::nullopt, "preview only"));
    EXPECT_EQ(text().toPlainText(), "preview only");
    present(item(ContentKind::image, std::nullopt));
    EXPECT_EQ(text().toPlainText(), "");
    EXPECT_FALSE(editor.saveButton()->isEnabled());
}

TEST_F(SnippetEditorTest, TitlesAndHeadersComeFromTheNameThenTheTitle)
{
    struct Case {
        std::optional<QString> name;
        std::optional<QString> title;
        QString windowTitle;
        QString header;
    };
    // A name that isn't blank gives both the window title and the header after trimming; otherwise
    // the trimmed title becomes the header under the fixed "Edit Snippet"; with neither, the
    // header is "Snippet".
    const std::vector<Case> cases{
        {"  Notes ", "a title", "Edit Notes", "Notes"},
        {std::nullopt, " example.com ", "Edit Snippet", "example.com"},
        {"   ", " example.com ", "Edit Snippet", "example.com"},
        {"   ", std::nullopt, "Edit Snippet", "Snippet"},
        {std::nullopt, " \n", "Edit Snippet", "Snippet"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name.value_or("<none>").toStdString());
        present(item(ContentKind::text, "text", std::nullopt, row.name, row.title));
        EXPECT_EQ(editor.window()->windowTitle(), row.windowTitle);
        EXPECT_EQ(editor.nameLabel()->text(), row.header);
    }
}

TEST_F(SnippetEditorTest, EveryKindHasItsLine)
{
    const std::vector<std::pair<ContentKind, QString>> lines{
        {ContentKind::text, "Text snippet"}, {ContentKind::richText, "Rich text snippet"},
        {ContentKind::image, "Image"},       {ContentKind::link, "Link snippet"},
        {ContentKind::file, "File"},         {ContentKind::color, "Color snippet"},
    };
    for (const auto &[kind, line] : lines) {
        present(item(kind, "x"));
        EXPECT_EQ(editor.kindLabel()->text(), line);
    }
}

TEST_F(SnippetEditorTest, TheCountIsOfCharactersAsTheUserSeesThemAndFollowsEveryEdit)
{
    // The count is of characters as seen: e with a combining acute is one, the family emoji joined
    // by zero-width joiners is one, and the line break in "a\r\nb" counts once, giving 3.
    const std::vector<std::pair<QString, QString>> counts{
        {"", "0 characters"},
        {"a", "1 characters"},
        {QStringLiteral("e\u0301"), "1 characters"},
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"), "1 characters"},
        {"a\r\nb", "3 characters"},
    };
    for (const auto &[shown, expected] : counts) {
        present(textItem(shown));
        EXPECT_EQ(count(), expected) << shown.toStdString();
    }
    present(textItem("ab"));
    text().moveCursor(QTextCursor::End);
    // Each edit recounts: "ab" followed by c, a combining acute and d reads as a, b, accented c
    // and d, four characters.
    text().insertPlainText(QStringLiteral("c\u0301d"));
    EXPECT_EQ(count(), "4 characters");
}

TEST_F(SnippetEditorTest, SaveNeedsVisibleTextAndPassesTheTextAsTyped)
{
    // Save is enabled only when the text holds at least one character that isn't white space.
    for (const auto &[shown, enabled] :
         std::vector<std::pair<QString, bool>>{{"", false}, {" \n\t", false}, {" a ", true}}) {
        present(textItem(shown));
        EXPECT_EQ(editor.saveButton()->isEnabled(), enabled) << shown.toStdString();
    }

    const ClipboardItem edited = textItem(" a \n");
    present(edited);
    // The save answers with a finished true future, so a single click stores, hides the window and
    // calls close once.
    editor.saveButton()->click();
    ASSERT_EQ(saves.size(), 1u);
    // Unchanged text is saved all the same, white space included.
    EXPECT_EQ(saves.back().item, edited.id());
    EXPECT_EQ(saves.back().text, " a \n");
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(closes, 1);
}

TEST_F(SnippetEditorTest, EveryWayOfClosingRunsTheCloseFunctionOnceAndForgetsBoth)
{
    struct Way {
        const char *name;
        std::function<void()> close;
    };
    // Each way runs after activation, because the Escape and Ctrl+period shortcuts need the active
    // window.
    const std::vector<Way> ways{
        {"Save", [this] { editor.saveButton()->click(); }},
        {"Cancel", [this] { editor.cancelButton()->click(); }},
        {"Escape", [this] { QTest::keyClick(&text(), Qt::Key_Escape); }},
        {"Ctrl+period", [this] { QTest::keyClick(&text(), Qt::Key_Period, Qt::ControlModifier); }},
        {"the close button", [this] { editor.window()->close(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // The counts are reset for each way, so each way is checked on its own.
        saves.clear();
        closes = 0;
        present(textItem("text"));
        ASSERT_TRUE(activate());
        way.close();
        EXPECT_FALSE(isOpen());
        EXPECT_EQ(closes, 1);
        // Only Save stores; every other way closes without calling the save function.
        EXPECT_EQ(saves.size(), std::strcmp(way.name, "Save") == 0 ? 1u : 0u);

        // Both are gone: a later close event calls nothing.
        QCloseEvent late;
        // This close event arrives after the window has shut, and it must reach neither function.
        QApplication::sendEvent(editor.window(), &late);
        EXPECT_EQ(closes, 1);
    }
}

TEST_F(SnippetEditorTest, PresentingAgainReplacesEverythingWithoutCallingTheReplacedFunctions)
{
    int firstCloses = 0;
    int firstSaves = 0;
    editor.present(
        textItem("first"),
        [&](const ClipboardItem &, const QString &) {
            ++firstSaves;
            return QtFuture::makeReadyFuture(true);
        },
        [&] { ++firstCloses; });
    // Kept so the test can show that the second presentation reuses the same window object.
    QWidget *const window = editor.window();
    ASSERT_TRUE(isOpen());

    const ClipboardItem second = item(ContentKind::link, "https://localhost/", std::nullopt, "Site");
    // Presenting while the window is open replaces the item, text, title and both functions, and
    // never calls the first close function.
    present(second);
    EXPECT_EQ(editor.window(), window);
    EXPECT_EQ(text().toPlainText(), "https://localhost/");
    EXPECT_EQ(window->windowTitle(), "Edit Site");
    EXPECT_EQ(firstCloses, 0);

    // The click reaches only the second save and close functions.
    editor.saveButton()->click();
    EXPECT_EQ(firstSaves, 0);
    EXPECT_EQ(firstCloses, 0);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.back().item, second.id());
    EXPECT_EQ(closes, 1);
}

TEST_F(SnippetEditorTest, AFailedSaveKeepsTheWindowAndTheTextAndSaysSo)
{
    // Passing false makes the recorded save report a refusal.
    present(textItem("draft"), false);
    text().moveCursor(QTextCursor::End);
    text().insertPlainText(" two");
    editor.saveButton()->click();

    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(text().toPlainText(), "draft two");
    // errorLabel is null while no error shows, so the assertion guards the dereference below.
    ASSERT_TRUE(editor.errorLabel());
    EXPECT_EQ(editor.errorLabel()->text(), "Quorin could not save this snippet.");

    // The next edit takes the line away; Cancel still closes, once.
    text().insertPlainText("!");
    EXPECT_FALSE(editor.errorLabel());
    editor.cancelButton()->click();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(saves.size(), 1u);
}

// The text is stored off the GUI thread: until the outcome comes the window
// stays open, as typed, and a second Save stores nothing more.
TEST_F(SnippetEditorTest, TheWindowWaitsForTheSavesOutcomeAndSavesOnceMeanwhile)
{
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "refused");
        // Each save call creates a pending promise and returns its future, so the test decides
        // later when the outcome arrives and what it is.
        std::vector<std::shared_ptr<QPromise<bool>>> outcomes;
        editor.present(
            textItem("draft"),
            [&](const ClipboardItem &, const QString &) {
                outcomes.push_back(std::make_shared<QPromise<bool>>());
                outcomes.back()->start();
                return outcomes.back()->future();
            },
            [this] { ++closes; });
        // closes carries over between the two runs, so the count is compared against this
        // baseline.
        const int closed = closes;
        editor.saveButton()->click();
        // The second click lands while the first outcome is still pending and must not call the
        // save function again.
        editor.saveButton()->click();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(isOpen());
        EXPECT_FALSE(editor.errorLabel());

        outcomes[0]->addResult(stored);
        outcomes[0]->finish();
        // The outcome reaches the window through the event loop, so the test waits until the
        // window closes or the error line appears.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen() || editor.errorLabel(); }));
        EXPECT_EQ(isOpen(), !stored);
        EXPECT_EQ(closes, closed + (stored ? 1 : 0));
        if (!stored) {
            // Refused: Save stores again.
            editor.saveButton()->click();
            EXPECT_EQ(outcomes.size(), 2u);
            // Cancel closes the refused window before the next run; the second promise is left
            // unfinished.
            editor.cancelButton()->click();
        }
    }
}

TEST_F(SnippetEditorTest, ReturnBreaksTheLineAndCtrlReturnSaves)
{
    present(textItem(""));
    ASSERT_TRUE(activate());
    EXPECT_TRUE(text().hasFocus());
    QTest::keyClicks(&text(), "one");
    // Plain Return and keypad Enter each insert a line break instead of saving.
    QTest::keyClick(&text(), Qt::Key_Return);
    QTest::keyClick(&text(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(&text(), "two");
    EXPECT_EQ(text().toPlainText(), "one\n\ntwo");
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(isOpen());

    QTest::keyClick(&text(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.back().text, "one\n\ntwo");
    EXPECT_FALSE(isOpen());

    // Enter on the keypad, also from the buttons; never for a blank text.
    present(textItem(" \n "));
    ASSERT_TRUE(activate());
    // The text is blank, so Ctrl+Return neither saves nor closes.
    QTest::keyClick(&text(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_TRUE(isOpen());
    text().setPlainText("three");
    editor.cancelButton()->setFocus();
    // Ctrl with keypad Enter saves while Cancel holds the focus, and it passes the replaced text.
    QTest::keyClick(editor.cancelButton(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves.back().text, "three");

    // Return on the focused Save button presses it.
    present(textItem("four"));
    ASSERT_TRUE(activate());
    editor.saveButton()->setFocus();
    QTest::keyClick(editor.saveButton(), Qt::Key_Return);
    ASSERT_EQ(saves.size(), 3u);
    EXPECT_FALSE(isOpen());
}

TEST_F(SnippetEditorTest, AWordTooLongForAFewLinesWrapsAnywhere)
{
    // A run of 2000 x's after a space keeps word-boundary wrapping; a run of 2001 switches the
    // editor to wrapping anywhere.
    present(textItem(QStringLiteral("prose, ") + QString(2000, QLatin1Char('x'))));
    EXPECT_EQ(text().wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    present(textItem(QStringLiteral("blob: ") + QString(2001, QLatin1Char('x'))));
    EXPECT_EQ(text().wordWrapMode(), QTextOption::WrapAnywhere);
}

TEST_F(SnippetEditorTest, OneWindowOf760By460ThatKeepsAtLeast520By320)
{
    present(textItem("text"));
    QWidget *const window = editor.window();
    EXPECT_EQ(window->size(), QSize(760, 460));
    EXPECT_EQ(window->minimumSize(), QSize(520, 320));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Centred in the screen's available area.
    const QRect area = window->screen()->availableGeometry();
    // The frame centre must lie within 2 pixels, measured as Manhattan length, of the centre of
    // the screen's available area.
    EXPECT_LE((window->frameGeometry().center() - area.center()).manhattanLength(), 2);
    window->resize(300, 200);
    // A resize below the minimum is clamped to 520 by 320.
    EXPECT_EQ(window->size(), QSize(520, 320));

    editor.cancelButton()->click();
    present(textItem("again"));
    EXPECT_EQ(editor.window(), window);
    EXPECT_TRUE(isOpen());
    // The window is hidden on close rather than deleted, so the same pointer is still valid after
    // Cancel and a later presentation.
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
}

} // namespace
} // namespace quorin
