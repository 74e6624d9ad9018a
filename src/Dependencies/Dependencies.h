#pragma once

#include "Dependencies/DependencyContext.h"

#include <concepts>
#include <memory>
#include <typeindex>
#include <utility>

namespace quorin {

class DatabaseWriter; // the history database (Database module)

// A dependency key is a type that names one registry entry:
//
//   struct OcrClientKey {
//       using Value = OCRClient;
//       static constexpr const char *name = "ocrClient";
//       static OCRClient testValue();      // required
//       static OCRClient previewValue();   // optional, defaults to testValue()
//       static OCRClient liveValue();      // optional, defaults to testValue()
//   };
template<typename K>
concept DependencyKey = requires
{
    typename K::Value;
    {
        K::name
        } -> std::convertible_to<const char *>;
    {
        K::testValue()
        } -> std::convertible_to<typename K::Value>;
};

// The process-wide dependency registry. A key's value for the current context
// is made once, on first use, and shared by every later reader; a
// DependencyOverride replaces it within a scope.
class Dependencies {
public:
    static DependencyContext context();
    static void setContext(DependencyContext context);

    template<DependencyKey K>
    static typename K::Value value()
    {
        using Value = typename K::Value;
        const auto stored =
            find(typeid(K), [] { return std::shared_ptr<void>(std::make_shared<Value>(makeValue<K>())); });
        return *std::static_pointer_cast<const Value>(stored);
    }

    // The history database that live values open on. Set once by the
    // composition root before anything resolves a value that reads it.
    static std::shared_ptr<DatabaseWriter> defaultDatabase();
    static void setDefaultDatabase(std::shared_ptr<DatabaseWriter> database);

    // Forgets every cached value and the default database. For tests.
    static void reset();

private:
    template<DependencyKey K>
    friend class DependencyOverride;

    template<DependencyKey K>
    static typename K::Value makeValue()
    {
        switch (context()) {
        case DependencyContext::live:
            if constexpr (requires { K::liveValue(); })
                return K::liveValue();
            else
                return K::testValue();
        case DependencyContext::preview:
            if constexpr (requires { K::previewValue(); })
                return K::previewValue();
            else
                return K::testValue();
        case DependencyContext::test:
            break;
        }
        return K::testValue();
    }

    static std::shared_ptr<const void> find(std::type_index key, std::shared_ptr<void> (*make)());
    static void pushOverride(std::type_index key, std::shared_ptr<const void> value);
    static void popOverride(std::type_index key);
};

// Replaces the value of key K for as long as it lives, in every context and on
// every thread; the value before is restored when it is destroyed.
template<DependencyKey K>
class DependencyOverride {
public:
    explicit DependencyOverride(typename K::Value value)
    {
        Dependencies::pushOverride(typeid(K), std::make_shared<const typename K::Value>(std::move(value)));
    }
    ~DependencyOverride() { Dependencies::popOverride(typeid(K)); }

    DependencyOverride(const DependencyOverride &) = delete;
    DependencyOverride &operator=(const DependencyOverride &) = delete;
};

} // namespace quorin
