#pragma once

#include "Settings/SettingsStore.h"
#include "Sync/Engine/EngineControl.h"
#include "Sync/Stores/SyncServerAddress.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class Clock;
class DatabaseWriter;
class RecordStore;

// Opens nothing yet: builds the record store for a checked server address.
using RecordStoreBuilder = std::function<std::unique_ptr<RecordStore>(const SyncConnectionParameters &parameters)>;

// The engine builder the sync service calls at every activation: on a worker
// thread (step 3 writes to the history), synchronous, throws
// SyncActivationError only. Each call:
// 1. checks the server address (`syncServerURI`); a refused one, the empty
//    address included, throws missingEntitlement with the check's text;
// 2. takes the registry's default database (the history) and checks its four
//    mirrored tables; a failed check throws engineConstruction;
// 3. creates, attaches and migrates the metadata database when it is not
//    attached yet (the first call sets sync up); failing, engineConstruction;
// 4. builds the store with `storeBuilder` and an engine over it, not started.
// The returned handle's closures hold the engine.
std::function<EngineControl()> makeSyncEngine(SettingsStore settings, std::shared_ptr<Clock> clock,
                                              RecordStoreBuilder storeBuilder);
// The same over the given history rather than the registry's default one
// (two computers in one test process).
std::function<EngineControl()> makeSyncEngine(SettingsStore settings, std::shared_ptr<Clock> clock,
                                              RecordStoreBuilder storeBuilder, std::shared_ptr<DatabaseWriter> history);

// Why the history's schema cannot be mirrored, or none: a table name with
// ":", a foreign key to a table that is not mirrored, a table's only foreign
// key without ON DELETE CASCADE, SET DEFAULT or SET NULL, tables that refer
// to each other in a cycle, or a uniqueness constraint besides the primary
// key.
std::optional<QString> mirroredSchemaFault(DatabaseWriter &database);

} // namespace quorin
