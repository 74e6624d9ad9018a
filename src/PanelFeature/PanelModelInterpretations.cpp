// PanelModel: the readings of text cards and the maps of their coordinates.

#include "Core/ContinueOn.h"
#include "PanelFeature/PanelModel.h"

#include <algorithm>

namespace quorin {

namespace {

// The map every card shows of coordinates: about two kilometres across, at
// the card's size.
constexpr double mapSpanDegrees = 0.02;
constexpr int mapWidth = 464;
constexpr int mapHeight = 180;

// Stores `value` under `key`, or removes the entry for nothing; true when
// that changed the map.
template<typename Value>
bool assignEntry(QHash<PanelModel::ItemID, Value> &map, const PanelModel::ItemID &key, std::optional<Value> value)
{
    // A single lookup serves both the removal and the equality check. Storing an equal value
    // returns false, so callers that emit only on true stay silent.
    const auto found = map.find(key);
    if (!value) {
        if (found == map.end())
            return false;
        map.erase(found);
        return true;
    }
    if (found != map.end() && *found == *value)
        return false;
    map.insert(key, std::move(*value));
    return true;
}

} // namespace

// Returns a copy of the stored reading. A card that was never read, or whose reading was
// discarded, gets nothing.
std::optional<Interpretation> PanelModel::interpretation(const ItemID &item) const
{
    const auto found = m_interpretations.constFind(item);
    return found == m_interpretations.cend() ? std::nullopt : std::optional(*found);
}

std::optional<QByteArray> PanelModel::mapSnapshot(const ItemID &item) const
{
    const auto found = m_mapSnapshots.constFind(item);
    return found == m_mapSnapshots.cend() ? std::nullopt : std::optional(*found);
}

// Asks the interpreter for a reading of a text card on the general executor, unless a reading for
// exactly this text is already stored or in flight. Two hashes keyed by item hold the text last
// answered and the text now being asked about. loadingChanged fires whenever the second one gains
// or loses an entry.
void PanelModel::loadInterpretation(const ClipboardItem &item, const CancellationToken &caller)
{
    // Only text cards with non-empty text are read. Other kinds and empty text leave every hash
    // untouched.
    if (item.kind != ContentKind::text || !item.textContent || item.textContent->isEmpty())
        return;
    const ItemID id = item.id();
    const QString text = *item.textContent;
    // This text has already been answered, so the reading stands and only its map snapshot may
    // still need fetching.
    if (const auto loaded = m_loadedInterpretationTexts.constFind(id);
        loaded != m_loadedInterpretationTexts.cend() && *loaded == text) {
        if (const std::optional<Interpretation> known = interpretation(id))
            loadMapSnapshot(id, *known, caller);
        return;
    }
    // A request for this very text is already out. A changed text is asked for again, and its
    // entry replaces the older one.
    if (const auto requested = m_requestedInterpretationTexts.constFind(id);
        requested != m_requestedInterpretationTexts.cend() && *requested == text)
        return;
    m_requestedInterpretationTexts.insert(id, text);
    Q_EMIT loadingChanged(id);

    const QFuture<std::optional<Interpretation>> answer =
        runOn(m_executors.general, [client = m_interpret, text] { return client.interpret(text); });
    continueOn(this, answer, [this, id, text, caller](const QFuture<std::optional<Interpretation>> &done) {
        // The outer optional says whether an answer came at all; the inner one is the reading
        // itself, which may be none.
        std::optional<std::optional<Interpretation>> answered;
        try {
            answered = finishedResult(done);
        } catch (...) {
            answered.reset(); // an answer that never came
        }
        // The answer stands only for the text that is still the card's.
        if (answered && !caller.isCancelled() && currentTextContent(id) == text) {
            // An answer of none is remembered too, so the same text is not asked about again.
            m_loadedInterpretationTexts.insert(id, text);
            // The old map belonged to the previous reading, so it is dropped before the new
            // reading is set.
            discardMapSnapshot(id);
            setInterpretation(id, *answered);
            if (*answered)
                loadMapSnapshot(id, **answered, caller);
        }
        // The entry is cleared only while the pending text is still this one. A newer request for
        // a changed text keeps its entry and its loading state.
        if (const auto requested = m_requestedInterpretationTexts.constFind(id);
            requested != m_requestedInterpretationTexts.cend() && *requested == text) {
            m_requestedInterpretationTexts.remove(id);
            Q_EMIT loadingChanged(id);
        }
    });
}

// Fetches the map image on the network executor for a reading that names coordinates. Readings of
// any other kind have no map.
void PanelModel::loadMapSnapshot(const ItemID &item, const Interpretation &interpretation,
                                 const CancellationToken &caller)
{
    const auto *map = interpretation.kind.as<InterpretationKind::Map>();
    if (!map)
        return;
    const MapSnapshotRequest request{map->latitude, map->longitude, mapSpanDegrees, mapWidth, mapHeight};
    // A reading whose coordinates have moved builds a different request, so it fetches again.
    if (m_loadedMapSnapshotRequests.value(item) == request || m_requestedMapSnapshotRequests.value(item) == request)
        return;
    m_requestedMapSnapshotRequests.insert(item, request);
    Q_EMIT loadingChanged(item);

    const QFuture<std::optional<QByteArray>> image =
        runOn(m_executors.network, [client = m_mapSnapshot, request] { return client.snapshot(request); });
    // The reading is captured by value, and the image is kept only if the card still has that same
    // reading when the image arrives.
    continueOn(this, image,
               [this, item, interpretation, request, caller](const QFuture<std::optional<QByteArray>> &done) {
                   std::optional<QByteArray> bytes;
                   try {
                       bytes = finishedResult(done).value_or(std::nullopt);
                   } catch (...) {
                       bytes.reset();
                   }
                   // An answer of none is not remembered: the map is asked
                   // for again next time.
                   if (bytes && !caller.isCancelled() && this->interpretation(item) == interpretation) {
                       m_loadedMapSnapshotRequests.insert(item, request);
                       setMapSnapshot(item, std::move(bytes));
                   }
                   // Same rule as for readings: only the request that is still pending gets
                   // cleared.
                   if (m_requestedMapSnapshotRequests.value(item) == request) {
                       m_requestedMapSnapshotRequests.remove(item);
                       Q_EMIT loadingChanged(item);
                   }
               });
}

// Returns the card's text as the strip shows it, or else as stored. Answers use it to check that
// they still fit the card.
std::optional<QString> PanelModel::currentTextContent(const ItemID &item) const
{
    const auto card = std::find_if(m_visibleItems.cbegin(), m_visibleItems.cend(),
                                   [&](const ClipboardItem &candidate) { return candidate.id() == item; });
    // A visible card without text falls through to the repository instead of counting as gone.
    if (card != m_visibleItems.cend() && card->textContent)
        return card->textContent;
    try {
        if (const std::optional<ClipboardItem> stored = m_repository.item(item))
            return stored->textContent;
    } catch (...) {
        // A text that cannot be read counts as gone.
    }
    // The item is neither shown nor stored, or it is stored without text.
    return std::nullopt;
}

// Drops the pending request, the loaded request and the image, so the next loadMapSnapshot for
// this item fetches again.
void PanelModel::discardMapSnapshot(const ItemID &item)
{
    if (m_requestedMapSnapshotRequests.remove(item))
        Q_EMIT loadingChanged(item);
    m_loadedMapSnapshotRequests.remove(item);
    setMapSnapshot(item, std::nullopt);
}

// Forgets every piece of reading state for the item, its map included, so the next
// loadInterpretation asks anew. The focused value index resets only when this item is the focused
// card.
void PanelModel::discardInterpretation(const ItemID &item)
{
    if (m_requestedInterpretationTexts.remove(item))
        Q_EMIT loadingChanged(item);
    m_loadedInterpretationTexts.remove(item);
    setInterpretation(item, std::nullopt);
    discardMapSnapshot(item);
    if (focusedItemID() == item)
        assign(m_focusedInterpretationValueIndex, std::optional<qsizetype>(),
               &PanelModel::focusedInterpretationValueIndexChanged);
}

void PanelModel::setInterpretation(const ItemID &item, std::optional<Interpretation> interpretation)
{
    if (assignEntry(m_interpretations, item, std::move(interpretation)))
        Q_EMIT interpretationsChanged(item);
}

// As in setInterpretation, the signal fires only when the hash actually changed.
void PanelModel::setMapSnapshot(const ItemID &item, std::optional<QByteArray> image)
{
    if (assignEntry(m_mapSnapshots, item, std::move(image)))
        Q_EMIT mapSnapshotsChanged(item);
}

} // namespace quorin
