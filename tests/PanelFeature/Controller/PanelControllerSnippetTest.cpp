/*
 * Checks the panel's snippet editor over the in-memory history: the text it opens with, what Save
 * stores, and the inline-editor flag that follows its window. Save is carried out on the edits
 * executor, so the window stays open until edits.runAll() runs the store, and a refused store
 * keeps it open with an error label. Texts cut for storage are read whole from their plain-text
 * representation, exactly once; uncut texts read no representation, and a failed read logs and
 * opens nothing. countRepresentationReads wraps the repository's single-row read to count calls
 * and inject errors, and it must run before the controller is made.
 */
#include "PanelControllerFixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quorin::testing {
namespace {

// The panel's snippet editor over the in-memory history: what it opens
// with, what its Save stores, and the inline-editor flag around it.
class PanelSnippetTest : public PanelControllerTest {
protected:
    SnippetEditorWindowController &editor() { return controller().snippetEditor(); }
    QString editedText() { return editor().editor()->toPlainText(); }

    // The stored item's plain-text representation, as text.
    QString storedPlainText(const ID<ClipboardItem> &id)
    {
        // Gives an empty QString when the item has no plain-text representation, for example after
        // it was deleted.
        const std::optional<ItemRepresentation> stored = repository.representation(id, PasteboardTypeID::plainText);
        return stored ? QString::fromUtf8(stored->data) : QString();
    }

    // Counts the one-row reads, before the controller is made.
    void countRepresentationReads()
    {
        // Copied by value so that the wrapper below can delegate to the original closure rather
        // than call itself.
        const ClipboardRepository live = repository;
        repository.representation = [this, live](const ID<ClipboardItem> &item, const QString &uti) {
            ++representationReads;
            // Throwing after the count means a failed read still counts as one read.
            if (representationError)
                throw *representationError;
            return live.representation(item, uti);
        };
    }

    int representationReads = 0;
    // When set, every counted read throws this error instead of reading.
    std::optional<PersistenceError> representationError;
};

TEST_F(PanelSnippetTest, SavingStoresTheTextAndTheFlagFollowsTheWindow)
{
    const ClipboardItem alpha = storeText(QStringLiteral("alpha"));
    showFocused();
    controller().rootView().inputs().onEditSnippet(alpha);
    EXPECT_TRUE(controller().isInlineEditorActive());
    ASSERT_TRUE(editor().window()->isVisible());
    EXPECT_EQ(editedText(), "alpha");

    editor().editor()->setPlainText(QStringLiteral("one\ntwo"));
    editor().saveButton()->click();
    // The window stays open until the store runs; it closes only on success.
    EXPECT_TRUE(editor().window()->isVisible()) << "stored on the edits executor";
    edits.runAll();
    EXPECT_FALSE(editor().window()->isVisible());
    EXPECT_FALSE(controller().isInlineEditorActive());
    // The stored item holds the edited text, including its line break.
    EXPECT_EQ(storedItem(alpha.id()).textContent, "one\ntwo");
}

TEST_F(PanelSnippetTest, ASaveTheHistoryRefusesKeepsTheEditorOpen)
{
    const ClipboardItem alpha = storeText(QStringLiteral("alpha"));
    controller().rootView().inputs().onEditSnippet(alpha);
    // Pruned or deleted while the editor was open.
    repository.deleteItem(alpha.id());
    editor().editor()->setPlainText(QStringLiteral("kept"));
    editor().saveButton()->click();
    edits.runAll();

    EXPECT_TRUE(editor().window()->isVisible());
    EXPECT_EQ(editedText(), "kept");
    // The error label being set shows that the refusal was reported in the window.
    EXPECT_TRUE(editor().errorLabel());
    EXPECT_TRUE(controller().isInlineEditorActive());
    // Cancel closes the window and clears the flag, even after a refused save.
    editor().cancelButton()->click();
    EXPECT_FALSE(controller().isInlineEditorActive());
}

TEST_F(PanelSnippetTest, ATextCutForStorageOpensAndSavesWhole)
{
    countRepresentationReads();
    struct Case {
        const char *name;
        QString text;
    };
    const std::vector<Case> cases{
        {"400,010 characters", QString(400010, QLatin1Char('x'))},
        // The accent lies past the cut, and both have as many characters.
        {"an accent past the cut", QString(399999, QLatin1Char('a')) + QStringLiteral("e\u0301")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const ClipboardItem stored = storeText(row.text);
        // The stored text must be shorter than the original; otherwise this row would not exercise
        // the cut path.
        ASSERT_LT(stored.textContent->size(), row.text.size()) << "stored cut";
        representationReads = 0;

        controller().rootView().inputs().onEditSnippet(stored);
        // Exactly one representation read is made to get the whole text back.
        EXPECT_EQ(representationReads, 1);
        ASSERT_EQ(editedText().size(), row.text.size());
        EXPECT_EQ(editedText(), row.text);

        editor().editor()->moveCursor(QTextCursor::End);
        editor().editor()->insertPlainText(QStringLiteral("!"));
        editor().saveButton()->click();
        edits.runAll();
        EXPECT_FALSE(editor().window()->isVisible());
        // The full original text plus the appended character is stored, not the cut text.
        EXPECT_EQ(storedPlainText(stored.id()), row.text + QStringLiteral("!"));
    }
}

TEST_F(PanelSnippetTest, AnUncutTextReadsNoRepresentationAndAFailedReadOpensNothing)
{
    countRepresentationReads();
    const ClipboardItem shortText = storeText(QStringLiteral("short"));
    // Just under the limit less four: never read.
    const ClipboardItem nearLimit = storeText(QString(399996, QLatin1Char('n')));
    // Each uncut item opens with its stored text as is; Cancel closes the editor before the next
    // item.
    for (const ClipboardItem &uncut : {shortText, nearLimit}) {
        controller().rootView().inputs().onEditSnippet(uncut);
        EXPECT_EQ(editedText(), *uncut.textContent);
        editor().cancelButton()->click();
    }
    // Neither uncut item triggered a representation read.
    EXPECT_EQ(representationReads, 0);

    const ClipboardItem cut = storeText(QString(400010, QLatin1Char('c')));
    representationError = PersistenceError::database(QStringLiteral("disk I/O error"));
    LogCapture logs(lcPanel());
    controller().rootView().inputs().onEditSnippet(cut);
    // The cut text still tries its one read, which throws.
    EXPECT_EQ(representationReads, 1);
    EXPECT_FALSE(editor().window()->isVisible());
    EXPECT_FALSE(controller().isInlineEditorActive());
    // The failure is logged once, with a fixed prefix followed by the error text.
    ASSERT_EQ(logs.messages().size(), 1);
    EXPECT_TRUE(logs.messages().front().startsWith(QStringLiteral("edit snippet failed: ")));
    EXPECT_TRUE(logs.messages().front().contains(QStringLiteral("disk I/O error")));
}

} // namespace
} // namespace quorin::testing
