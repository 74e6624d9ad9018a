#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

namespace quorin {

// The running Quorin's ear for a later start of the program on the same
// history: a local socket beside the history's instance lock, in the private
// data folder, open to the current user only. A later start that finds the
// lock taken asks, through it, for the Settings window, and ends.
//
// The request is one line, "show-settings"; the answer, "ok", is written once
// showSettingsRequested() has been emitted. Anything else is dropped. GUI
// thread.
class InstanceChannel : public QObject {
    Q_OBJECT

public:
    // Listens on `socketPath`, replacing what an instance that ended without
    // cleaning up left there: the caller holds the instance lock. When it
    // cannot listen, logs a warning and hears nothing.
    explicit InstanceChannel(const QString &socketPath, QObject *parent = nullptr);
    ~InstanceChannel() override;

    bool isListening() const { return m_server.isListening(); }

    // Asks the instance listening on `socketPath` to show its Settings window;
    // true once it has answered. Waits at most `timeout`, retrying while the
    // running instance is still starting.
    static bool requestShowSettings(const QString &socketPath, std::chrono::milliseconds timeout);

Q_SIGNALS:
    void showSettingsRequested();

private:
    void accept();

    QLocalServer m_server;
};

} // namespace quorin
