// A small window with one text field, for paste and focus tests:
//   TextWindow TITLE [CLASS]
// CLASS, when given, is the class half of the window's WM_CLASS. Prints "ready WINDOW-ID" once the window is shown and active, and
// "text:CONTENT" whenever the field's text changes.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 2)
        QApplication::setApplicationName(QString::fromLocal8Bit(argv[2]));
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
