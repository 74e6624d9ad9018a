#pragma once

#include "Clients/Subscription.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// The sync engine as the sync service drives it: five operations on one
// engine, and two Linux additions. The closures hold the engine.
struct EngineControl {
    // Starts the engine: blocking, any thread (the service runs it with
    // QtConcurrent::run). Throws SyncEngineError only for a definite refusal
    // or a metadata database that cannot be opened; an unreachable server is
    // no failure (see lastFailure).
    std::function<void()> start;
    // Stops it: cancels what is in flight, ends the exchange, closes the
    // store. Synchronous, any thread but the engine's own. Touches no data.
    std::function<void()> stop;
    // Sends every pending change, then fetches every change: blocking, any
    // thread. Throws SyncEngineError; a send failure ends it before the fetch.
    std::function<void()> syncNow;
    // Whether the engine is sending, or fetching, at this moment. GUI thread.
    std::function<bool()> isSending;
    std::function<bool()> isFetching;
    // Why the last exchange attempt failed; none after a success. GUI thread.
    std::function<std::optional<QString>()> lastFailure;
    // How many exchanges (scheduled or asked for) completed since the engine
    // started. GUI thread.
    std::function<quint64()> completedExchanges;
    // How many records are set aside as ones that cannot be sent (they stay
    // on this computer; see SyncExchange). GUI thread.
    std::function<qint64()> setAsideCount;
    // Whether the engine saw the server go back to an earlier state (put
    // back from a backup) since it started. GUI thread.
    std::function<bool()> serverWentBack;
    // Calls `onChange` on the GUI thread whenever isSending, isFetching,
    // lastFailure, completedExchanges, setAsideCount or serverWentBack
    // changes, until the subscription ends.
    std::function<Subscription(std::function<void()> onChange)> observeActivity;
    // For tests: waits until the engine is idle (nothing in flight, nothing
    // posted to it, no timer due at its clock's current time).
    std::function<void()> waitUntilIdle;
};

} // namespace quorin
