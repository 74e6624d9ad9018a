/*
 * Backs Dependencies with one process-wide registry, guarded by a single recursive mutex. For each
 * key type it holds a value made lazily for each context, plus a stack of overrides. find()
 * returns the innermost override if there is one; otherwise it returns the cached value for the
 * current context, making it on first use. The context itself is atomic and is read and set
 * without the lock.
 */
#include "Dependencies/Dependencies.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quorin {

namespace {

struct Entry {
    // The value made for each context, on first use.
    std::shared_ptr<const void> made[3];
    // Scoped replacements, innermost last.
    std::vector<std::shared_ptr<const void>> overrides;
};

struct Registry {
    std::recursive_mutex mutex; // making a value may resolve other keys
    std::atomic<DependencyContext> context{DependencyContext::live};
    std::unordered_map<std::type_index, Entry> entries;
    std::shared_ptr<DatabaseWriter> defaultDatabase;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

DependencyContext Dependencies::context()
{
    return registry().context.load();
}

void Dependencies::setContext(DependencyContext context)
{
    registry().context.store(context);
}

std::shared_ptr<const void> Dependencies::find(std::type_index key, std::shared_ptr<void> (*make)())
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    // operator[] creates an empty entry the first time a key is looked up.
    Entry &entry = r.entries[key];
    if (!entry.overrides.empty())
        return entry.overrides.back();
    auto &made = entry.made[int(r.context.load())];
    if (!made)
        made = make();
    return made;
}

void Dependencies::pushOverride(std::type_index key, std::shared_ptr<const void> value)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.entries[key].overrides.push_back(std::move(value));
}

void Dependencies::popOverride(std::type_index key)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.entries[key].overrides.pop_back();
}

std::shared_ptr<DatabaseWriter> Dependencies::defaultDatabase()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    return r.defaultDatabase;
}

void Dependencies::setDefaultDatabase(std::shared_ptr<DatabaseWriter> database)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.defaultDatabase = std::move(database);
}

void Dependencies::reset()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    // Overrides and the context are left as they are; only the made values and the default
    // database are dropped.
    for (auto &[key, entry] : r.entries) {
        for (auto &made : entry.made)
            made.reset();
    }
    r.defaultDatabase.reset();
}

} // namespace quorin
