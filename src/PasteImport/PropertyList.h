#pragma once

#include <QByteArrayView>

#include <memory>
#include <optional>

// libplist's node handle (plist/plist.h).
typedef void *plist_t;

namespace quorin {

// A parsed property list (binary "bplist00" or XML), owned.
//
// libplist's parsers recurse once per nesting level and copy an object once
// per reference to it, so a crafted file could exhaust the stack or memory.
// Before parsing, the bytes are checked: a binary list's object graph must be
// acyclic, at most `maximumDepth` levels deep and expand to at most
// `maximumNodeCount` nodes holding at most `maximumContentBytes` of strings
// and data, with every offset and reference inside the file; an XML list's
// elements must nest at most `maximumDepth` levels (its content is never
// larger than the text). Bytes that fail a check, or that libplist rejects,
// give no property list.
class PropertyList {
public:
    static constexpr int maximumDepth = 128;
    static constexpr qint64 maximumNodeCount = qint64(1) << 21;
    static constexpr qint64 maximumContentBytes = qint64(128) << 20;

    static std::optional<PropertyList> parse(QByteArrayView bytes);

    // The root node; owned by this object and valid while it lives.
    plist_t root() const noexcept { return m_root.get(); }

private:
    struct Free {
        void operator()(void *node) const noexcept;
    };

    explicit PropertyList(plist_t root) : m_root(root) {}

    std::unique_ptr<void, Free> m_root;
};

} // namespace quorin
