#include "support/X11TestSupport.h"

#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace quorin::testing {

QString clipboardOwnerProgram()
{
    return QStringLiteral(QUORIN_CLIPBOARD_OWNER);
}

QString textWindowProgram()
{
    return QStringLiteral(QUORIN_TEXT_WINDOW);
}

QString dropTargetProgram()
{
    return QStringLiteral(QUORIN_DROP_TARGET);
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool waitForWindowManager(std::chrono::milliseconds timeout)
{
    const auto connection = X11Connection::open();
    if (!connection)
        return false;
    xcb_connection_t *c = connection->get();
    const xcb_atom_t extents = connection->atom("_NET_FRAME_EXTENTS");
    const xcb_window_t probe = xcb_generate_id(c);
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = connection->atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, connection->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&request));
    connection->flush();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool answered = false;
    while (!answered) {
        const auto event = connection->waitForEvent(deadline);
        if (!event)
            break;
        if (eventType(event.get()) == XCB_PROPERTY_NOTIFY) {
            const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            answered = change->window == probe && change->atom == extents;
        }
    }
    xcb_destroy_window(c, probe);
    connection->flush();
    return answered;
}

std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments,
                                  std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(int(timeout.count())))
        return std::nullopt;
    const bool finished = waitUntil([&process] { return process.state() == QProcess::NotRunning; }, timeout);
    if (!finished) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

HelperProcess::HelperProcess(const QString &program, const QStringList &arguments)
    : m_process(std::make_unique<QProcess>())
{
    m_process->start(program, arguments);
    m_process->waitForStarted();
}

HelperProcess::~HelperProcess()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

void HelperProcess::readLines()
{
    m_pending.append(m_process->readAllStandardOutput());
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(newline)));
        m_pending.remove(0, newline + 1);
    }
}

std::optional<QString> HelperProcess::waitForLine(const QString &prefix, std::chrono::milliseconds timeout)
{
    std::optional<QString> found;
    waitUntil(
        [&] {
            readLines();
            for (const QString &line : std::as_const(m_lines)) {
                if (line.startsWith(prefix)) {
                    found = line.mid(prefix.size());
                    return true;
                }
            }
            return m_process->state() == QProcess::NotRunning;
        },
        timeout);
    return found;
}

QStringList HelperProcess::lines()
{
    readLines();
    return m_lines;
}

bool HelperProcess::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

qint64 HelperProcess::processId() const
{
    return m_process->processId();
}

QString HelperProcess::errorOutput()
{
    return QString::fromLocal8Bit(m_process->readAllStandardError());
}

} // namespace quorin::testing
