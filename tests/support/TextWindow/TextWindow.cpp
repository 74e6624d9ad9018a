// A small window with one text field, for paste and focus tests:
//   TextWindow TITLE [--wm-class INSTANCE CLASS]
// --wm-class sets the window's WM_CLASS to exactly INSTANCE and CLASS. Prints
// "ready WINDOW-ID" once the window is shown and active, "text:CONTENT"
// whenever the field's text changes, and "key:KEYS" for each key pressed in
// the field, with its modifiers in portable notation ("key:Ctrl+Shift+V").

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr
           || key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// Reports each key press that reaches the field, before the field handles it
// (modifier keys only with the key they modify).
class KeyReporter final : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && !isModifierKey(static_cast<QKeyEvent *>(event)->key())) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString keys = QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText);
            std::printf("key:%s\n", keys.toUtf8().constData());
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }
};

// WM_CLASS holds the instance and the class, each ending in a NUL.
void setWindowClass(QWidget &window, const char *instance, const char *windowClass)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    std::string value = std::string(instance) + '\0' + windowClass + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, quint32(value.size()), value.data());
    xcb_flush(x11->connection());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("TextWindow"));
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    layout->addWidget(field);
    window.resize(320, 80);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString &text) {
        std::printf("text:%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    KeyReporter reporter;
    field->installEventFilter(&reporter);
    // Before the window is mapped, where the window manager reads it.
    if (argc > 4 && std::strcmp(argv[2], "--wm-class") == 0)
        setWindowClass(window, argv[3], argv[4]);
    // The window manager focuses the new window. No activation request of our
    // own: handled late on a loaded machine, it would take the focus back from
    // a window the test activated in the meantime.
    window.show();
    field->setFocus();
    auto *readyCheck = new QTimer(&window);
    QObject::connect(readyCheck, &QTimer::timeout, [&] {
        if (!window.isActiveWindow())
            return;
        readyCheck->stop();
        std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    readyCheck->start(20);
    return app.exec();
}
