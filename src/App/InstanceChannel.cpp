/*
 * Carries the show-settings request over a local socket both ways. The server reads exactly the
 * request's length, and only on a match emits showSettingsRequested() and answers "ok". The client
 * shares one deadline across connecting, writing and reading the answer.
 */
#include "App/InstanceChannel.h"

#include "Core/Logging.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace quorin {

namespace {

const QByteArray showSettingsLine = QByteArrayLiteral("show-settings\n");
const QByteArray answerLine = QByteArrayLiteral("ok\n");

} // namespace

InstanceChannel::InstanceChannel(const QString &socketPath, QObject *parent) : QObject(parent)
{
    // Only the current user may connect.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, this process is the only one that may listen here.
    QLocalServer::removeServer(socketPath);
    if (!m_server.listen(socketPath)) {
        qCWarning(lcApp).noquote() << QStringLiteral("A later start cannot reach this Quorin (%1): %2")
                                          .arg(socketPath, m_server.errorString());
        return;
    }
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default;

void InstanceChannel::accept()
{
    while (QLocalSocket *const socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request that arrives in pieces waits for later readyRead signals until all 14
            // bytes of "show-settings\n" are there.
            if (socket->bytesAvailable() < showSettingsLine.size())
                return;
            // Bytes beyond the request are never read, and a mismatch gets no answer; after the
            // disconnect, the disconnected connection deletes the socket.
            const QByteArray request = socket->read(showSettingsLine.size());
            if (request == showSettingsLine) {
                Q_EMIT showSettingsRequested();
                socket->write(answerLine);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool InstanceChannel::requestShowSettings(const QString &socketPath, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        // At least 1 ms, so the wait never gets 0 or a negative value once the deadline is near or
        // past.
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
        if (deadline.hasExpired())
            return false;
        // The running instance has the lock but does not listen yet.
        QThread::msleep(100);
    }
    socket.write(showSettingsLine);
    if (!socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1))))
        return false;
    QByteArray answer;
    while (answer.size() < answerLine.size()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return false;
        // Only the missing bytes are read: after 2 of "ok\n"'s 3 bytes, it asks for 1.
        answer += socket.read(answerLine.size() - answer.size());
    }
    return answer == answerLine;
}

} // namespace quorin
