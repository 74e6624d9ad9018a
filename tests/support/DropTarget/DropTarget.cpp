// A window that accepts every drop, for drag tests:
//   DropTarget TITLE FILE X Y WIDTH HEIGHT
// Placed at X, Y with the given size. Prints "ready WINDOW-ID" once shown,
// and "over" each time a drag enters, once its source has been told that
// the drop would be taken (a release from then on drops). On each drop it writes every offered format, in the order the drop lists
// them, to FILE: one line "FORMAT BASE64-OF-ITS-BYTES" each; then prints
// "dropped COUNT".

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <xcb/xcb.h>

namespace {

class Target final : public QWidget {
public:
    explicit Target(QString file) : m_file(std::move(file)) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        event->acceptProposedAction();
        // Qt answers the source once this event has been handled: said when
        // that answer is on its way.
        QTimer::singleShot(0, this, [] {
            if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
                xcb_flush(x11->connection());
            std::printf("over\n");
            std::fflush(stdout);
        });
    }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        const QMimeData *data = event->mimeData();
        QByteArray record;
        const QStringList formats = data->formats();
        for (const QString &format : formats)
            record += format.toUtf8() + ' ' + data->data(format).toBase64() + '\n';
        QFile out(m_file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(record);
        out.close();
        event->acceptProposedAction();
        std::printf("dropped %d\n", int(formats.size()));
        std::fflush(stdout);
    }

private:
    const QString m_file;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: DropTarget TITLE FILE X Y WIDTH HEIGHT\n");
        return 2;
    }
    Target window(QString::fromLocal8Bit(argv[2]));
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.setGeometry(QString::fromLatin1(argv[3]).toInt(), QString::fromLatin1(argv[4]).toInt(),
                       QString::fromLatin1(argv[5]).toInt(), QString::fromLatin1(argv[6]).toInt());
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        std::printf("ready 0x%llx\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    return app.exec();
}
