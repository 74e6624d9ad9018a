// The snippet editor with long texts: presenting it until its editor first
// paints, and one keystroke (the insert and the count that follows it).
// Offscreen unless a display is named.
#include "PanelFeature/SnippetEditor/SnippetEditorWindowController.h"
#include "RepeatedText.h"
#include "WidgetBenchmarks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace quorin {
namespace {

ClipboardItem textItem(const QString &text)
{
    // A text item whose two length fields are both text.size(), in UTF-16 units. Every optional
    // field is empty and both dates are default-constructed.
    return ClipboardItem(ID<ClipboardItem>(), QStringLiteral("hash"), ContentKind::text, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, text,
                         text.size(), text.size(), std::nullopt, QDateTime(), QDateTime(), 1);
}

// The enumerators' values are the benchmark arguments: 0, 1 and 2.
enum Shape { lines, oneLine, oneWord };

// Prose in lines of about 70 characters, prose on one line, or one word
// without white space (an encoded blob).
QString longText(qsizetype length, Shape shape)
{
    switch (shape) {
    case lines:
        return repeatedTo(QStringLiteral("The quick brown fox jumps over the lazy dog, and on it goes again.\n"),
                          length);
    case oneLine:
        return repeatedTo(QStringLiteral("the quick brown fox jumps over the lazy dog "), length);
    case oneWord:
        // oneWord leaves the switch and takes the return after it.
        break;
    }
    return repeatedTo(QStringLiteral("VGhlIHF1aWNrIGJyb3duIGZveA"), length);
}

// Notes the first paint of a widget.
class PaintWatch final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void presentUntilFirstPaint(benchmark::State &state)
{
    // range(0) is the length in characters and range(1) is the Shape.
    const QString text = longText(state.range(0), Shape(state.range(1)));
    SnippetEditorWindowController editor;
    for (auto _ : state) {
        editor.present(
            textItem(text), [](const ClipboardItem &, const QString &) { return QtFuture::makeReadyFuture(true); },
            [] {});
        // A new watch on each iteration, because painted is never reset.
        PaintWatch watch;
        // The watch is on the editor's viewport, where the text is painted, not on the window.
        editor.editor()->viewport()->installEventFilter(&watch);
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        editor.editor()->viewport()->removeEventFilter(&watch);
        // Closing the window and flushing its events are not timed, so each iteration starts from
        // a closed editor.
        state.PauseTiming();
        editor.window()->close();
        QCoreApplication::processEvents();
        // Deletes any objects queued with deleteLater before the next present.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(presentUntilFirstPaint)
    ->ArgNames({"characters", "lines0_oneLine1_oneWord2"})
    ->Args({400'000, lines})
    ->Args({400'000, oneLine})
    ->Args({400'000, oneWord})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Presents once, outside the loop. Each iteration then sends one 'a' key press straight to the
// field with the cursor at the end, so the text grows by one character per iteration.
void keystroke(benchmark::State &state)
{
    SnippetEditorWindowController editor;
    editor.present(
        textItem(longText(state.range(0), lines)),
        [](const ClipboardItem &, const QString &) { return QtFuture::makeReadyFuture(true); }, [] {});
    // Delivers the events that present() posted before any key is timed.
    QCoreApplication::processEvents();
    QPlainTextEdit *const field = editor.editor();
    field->moveCursor(QTextCursor::End);
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(field, &press);
    }
    editor.window()->close();
}
// Runs with texts of 400,000 and 5,000,000 characters, both in the lines shape.
BENCHMARK(keystroke)->ArgName("characters")->Arg(400'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorin

int main(int argc, char **argv)
{
    return quorin::bench::runWidgetBenchmarks(argc, argv);
}
