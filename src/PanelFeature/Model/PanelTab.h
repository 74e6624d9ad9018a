#pragma once

#include "Core/ID.h"
#include "Domain/Pinboard.h"

#include <QHashFunctions>

#include <optional>

namespace quorin {

// One tab of the panel: the clipboard history, or one pinboard by its
// identifier.
class PanelTab {
public:
    static PanelTab history() { return PanelTab(std::nullopt); }
    static PanelTab pinboard(ID<Pinboard> pinboard) { return PanelTab(std::move(pinboard)); }

    bool isHistory() const noexcept { return !m_pinboard; }
    // The pinboard of a pinboard tab; nothing for the history tab.
    const std::optional<ID<Pinboard>> &pinboardID() const noexcept { return m_pinboard; }

    // Equal when both are the history tab, or both name the same pinboard.
    friend bool operator==(const PanelTab &, const PanelTab &) = default;
    // The case (0 history, 1 pinboard), then the pinboard's identifier.
    friend size_t qHash(const PanelTab &tab, size_t seed = 0) noexcept
    {
        seed = ::qHash(tab.m_pinboard ? 1 : 0, seed);
        return tab.m_pinboard ? qHash(*tab.m_pinboard, seed) : seed;
    }

private:
    explicit PanelTab(std::optional<ID<Pinboard>> pinboard) : m_pinboard(std::move(pinboard)) {}

    std::optional<ID<Pinboard>> m_pinboard;
};

} // namespace quorin
