#pragma once

namespace quorin {

// Stands in for the sync service until it arrives: always off, without
// behaviour. The settings model and window hold it; the Sync pane is empty.
class SyncService {
public:
    enum class State { off };

    State state() const { return State::off; }
};

} // namespace quorin
