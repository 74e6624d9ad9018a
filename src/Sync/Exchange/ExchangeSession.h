#pragma once

#include "Database/DatabaseWriter.h"
#include "Sync/Metadata/SyncCapture.h"
#include "Sync/Stores/RecordStore.h"

#include <functional>
#include <memory>

namespace quorin {

enum class ExchangeActivity { sending, fetching };

// What the parts of one exchange share: the history's writer, the record
// store, and the exchange's stop check and activity reports (read at each
// call, so that they may be set after the parts are made). Every write goes
// through the writer under the "sync" tag; a stop ends the call with a
// `cancelled` RecordStoreError before its next write or store call.
class ExchangeSession {
public:
    ExchangeSession(std::shared_ptr<DatabaseWriter> database, RecordStore &store,
                    const std::function<void(ExchangeActivity, bool started)> &onActivity,
                    const std::function<bool()> &stopRequested)
        : m_database(std::move(database))
        , m_store(store)
        , m_onActivity(onActivity)
        , m_stopRequested(stopRequested)
    {}

    DatabaseWriter &database() const { return *m_database; }
    RecordStore &store() const { return m_store; }
    const std::function<bool()> &stopRequested() const { return m_stopRequested; }

    // Throws the `cancelled` error when a stop was asked for.
    void checkStop() const;

    template<typename F>
    auto write(F &&work) const
    {
        checkStop();
        return m_database->write(SyncCapture::writeTag(), work);
    }

    // A write outside the layer's tag: the capture records its changes as it
    // records an edit (stamped, queued to go), for a row this computer
    // corrects as a change of its own.
    template<typename F>
    auto writeAsAnEdit(F &&work) const
    {
        checkStop();
        return m_database->write(work);
    }

    // `call` (a store call of the kind `activity`) between the activity's
    // start and end reports.
    template<typename F>
    auto storeCall(ExchangeActivity activity, F &&call) const
    {
        checkStop();
        if (m_onActivity)
            m_onActivity(activity, true);
        struct End {
            const std::function<void(ExchangeActivity, bool)> &onActivity;
            ExchangeActivity activity;
            ~End()
            {
                if (onActivity)
                    onActivity(activity, false);
            }
        } end{m_onActivity, activity};
        return call();
    }

private:
    std::shared_ptr<DatabaseWriter> m_database;
    RecordStore &m_store;
    const std::function<void(ExchangeActivity, bool)> &m_onActivity;
    const std::function<bool()> &m_stopRequested;
};

} // namespace quorin
