#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace quorin {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C) into an
// ordinary quit of the event loop, so that the program shuts down as it does
// from the tray menu; a signal while the start-up alert is shown closes it,
// and the program ends with that failure's status. One per process, made on
// the GUI thread.
class QuitOnSignal : public QObject {
    Q_OBJECT

public:
    QuitOnSignal();
    ~QuitOnSignal() override;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quorin
