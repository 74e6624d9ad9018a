// A window that a clipboard manager pastes into, for bench/compare-paste (run
// by hand, never in CI):
//
//   paste-target-probe TITLE
//
// Prints "ready WINDOW-ID" once the window is shown and active. For each paste
// key it is sent (Ctrl+V, Shift+Insert: what a text field pastes with) it
// prints "key MS KEYS" at once, then reads the clipboard's text as a text field
// does (QClipboard::text, the whole of it) and prints "text MS BYTES" when it
// has it: MS in ms since the epoch, BYTES its length in UTF-8. The text is not
// shown: laying out megabytes would time the field, not the clipboard. Any
// other key that reaches it (one typed for a window that was not there yet)
// is printed as "stray MS KEYS".

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The keys of a shortcut's modifiers (the hot key's, pressed over the window).
bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr
           || key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

class PasteTarget final : public QWidget {
public:
    PasteTarget() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const QString keys = QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText);
        if (!event->matches(QKeySequence::Paste)) {
            if (!isModifier(event->key()))
                std::printf("stray %lld %s\n", static_cast<long long>(nowMs()), keys.toUtf8().constData());
            std::fflush(stdout);
            QWidget::keyPressEvent(event);
            return;
        }
        std::printf("key %lld %s\n", static_cast<long long>(nowMs()), keys.toUtf8().constData());
        std::fflush(stdout);
        const qsizetype bytes = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8().size();
        std::printf("text %lld %lld\n", static_cast<long long>(nowMs()), static_cast<long long>(bytes));
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    PasteTarget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Paste target"));
    window.resize(320, 80);
    window.show();
    window.setFocus();
    QTimer readyCheck;
    QObject::connect(&readyCheck, &QTimer::timeout, [&] {
        if (!window.isActiveWindow())
            return;
        readyCheck.stop();
        std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    readyCheck.start(20);
    return app.exec();
}
