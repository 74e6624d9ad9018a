// PanelModel: the readings of text cards and the maps of their coordinates.

#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "PanelFeature/Model/PanelModel.h"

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
    // Returns false when nothing changed, so callers emit no signal. Examples: removing a key that
    // is absent, or storing a value equal to the one already there.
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

// Whether one of the runs waiting for an answer still wants it.
bool anyWaiting(const QList<CancellationToken> &callers)
{
    // An empty list counts as nobody waiting.
    return std::any_of(callers.cbegin(), callers.cend(),
                       [](const CancellationToken &caller) { return !caller.isCancelled(); });
}

} // namespace

// Returns a copy of the reading stored for the card, or nothing if there is none.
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

// Requests the reading of a text card's content, at most once for each text. Cards without text,
// or with empty text, are skipped.
void PanelModel::loadInterpretation(const ClipboardItem &item, const CancellationToken &caller)
{
    if (item.kind != ContentKind::text || !item.textContent || item.textContent->isEmpty())
        return;
    const ItemID id = item.id();
    const QString text = *item.textContent;
    if (const auto loaded = m_loadedInterpretationTexts.constFind(id);
        loaded != m_loadedInterpretationTexts.cend() && *loaded == text) {
        // When the text was already answered, only the map is made sure of. It returns at once if
        // the same request was already loaded or is in flight.
        if (const std::optional<Interpretation> known = interpretation(id))
            loadMapSnapshot(id, *known, caller);
        return;
    }
    // A run that replaces a cancelled one waits for the answer already
    // asked for.
    if (const auto requested = m_requestedInterpretationTexts.constFind(id);
        requested != m_requestedInterpretationTexts.cend() && *requested == text) {
        m_interpretationCallers[id].append(caller);
        return;
    }
    // Replaces any request pending for an older text of this card, together with its callers. An
    // answer for that older text then finds itself not current and is dropped.
    m_requestedInterpretationTexts.insert(id, text);
    m_interpretationCallers.insert(id, {caller});
    Q_EMIT loadingChanged(id);

    const QFuture<std::optional<Interpretation>> answer =
        runOn(m_executors.general, [client = m_interpret, text] { return client.interpret(text); });
    continueOn(this, answer, [this, id, text](const QFuture<std::optional<Interpretation>> &done) {
        // Nothing for an answer that never came.
        const std::optional<std::optional<Interpretation>> answered = finishedResult(done);
        const auto requested = m_requestedInterpretationTexts.constFind(id);
        // current means this card's pending request is still for this text. When it is not,
        // callers is empty, no live caller is found and nothing is stored.
        const bool current = requested != m_requestedInterpretationTexts.cend() && *requested == text;
        const QList<CancellationToken> callers =
            current ? m_interpretationCallers.value(id) : QList<CancellationToken>();
        if (current) {
            m_requestedInterpretationTexts.remove(id);
            m_interpretationCallers.remove(id);
        }
        // The answer stands only for the text that is still the card's.
        const auto live = std::find_if(callers.cbegin(), callers.cend(),
                                       [](const CancellationToken &caller) { return !caller.isCancelled(); });
        // Three conditions must hold: the job finished with a result, at least one caller was not
        // cancelled, and the card still holds this text. An answer of no reading counts too: the
        // entry is removed, and the text is marked loaded so it is not asked for again.
        if (answered && live != callers.cend() && currentTextContent(id) == text) {
            m_loadedInterpretationTexts.insert(id, text);
            // The old map is dropped first, so a snapshot of earlier coordinates is never shown
            // beside a new reading.
            discardMapSnapshot(id);
            setInterpretation(id, *answered);
            if (*answered)
                loadMapSnapshot(id, **answered, *live);
        }
        // Emitted only by the run whose request was current and has just been removed, which ends
        // the loading state it began.
        if (current)
            Q_EMIT loadingChanged(id);
    });
}

// Fetches a map image only for map readings. The request is made from the reading's coordinates
// and the fixed span and size. An identical request that is already loaded or in flight is not
// sent again.
void PanelModel::loadMapSnapshot(const ItemID &item, const Interpretation &interpretation,
                                 const CancellationToken &caller)
{
    const auto *map = interpretation.kind.as<InterpretationKind::Map>();
    if (!map)
        return;
    const MapSnapshotRequest request{map->latitude, map->longitude, mapSpanDegrees, mapWidth, mapHeight};
    if (m_loadedMapSnapshotRequests.value(item) == request)
        return;
    if (m_requestedMapSnapshotRequests.value(item) == request) {
        m_mapSnapshotCallers[item].append(caller);
        return;
    }
    m_requestedMapSnapshotRequests.insert(item, request);
    m_mapSnapshotCallers.insert(item, {caller});
    Q_EMIT loadingChanged(item);

    const QFuture<std::optional<QByteArray>> image =
        runOn(m_executors.network, [client = m_mapSnapshot, request] { return client.snapshot(request); });
    continueOn(this, image, [this, item, interpretation, request](const QFuture<std::optional<QByteArray>> &done) {
        // An unfinished future and an answer of none both collapse to no bytes.
        const std::optional<QByteArray> bytes = finishedResult(done).value_or(std::nullopt);
        // An answer of none is not remembered: the map is asked
        // for again next time.
        const bool current = m_requestedMapSnapshotRequests.value(item) == request;
        const bool wanted = current && anyWaiting(m_mapSnapshotCallers.value(item));
        if (current) {
            m_requestedMapSnapshotRequests.remove(item);
            m_mapSnapshotCallers.remove(item);
        }
        // The reading must also be unchanged since the request. Otherwise the image, made for
        // older coordinates, is not stored.
        if (bytes && wanted && this->interpretation(item) == interpretation) {
            m_loadedMapSnapshotRequests.insert(item, request);
            setMapSnapshot(item, std::move(bytes));
        }
        if (current)
            Q_EMIT loadingChanged(item);
    });
}

// Visible cards are checked first. A visible card without text falls through to the repository. A
// repository error yields nothing, which makes the interpretation check above fail.
std::optional<QString> PanelModel::currentTextContent(const ItemID &item) const
{
    const auto card = std::find_if(m_visibleItems.cbegin(), m_visibleItems.cend(),
                                   [&](const ClipboardItem &candidate) { return candidate.id() == item; });
    if (card != m_visibleItems.cend() && card->textContent)
        return card->textContent;
    try {
        if (const std::optional<ClipboardItem> stored = m_repository.item(item))
            return stored->textContent;
    } catch (...) {
        // A text that cannot be read counts as gone.
    }
    return std::nullopt;
}

void PanelModel::discardMapSnapshot(const ItemID &item)
{
    // Removing the pending request makes an in-flight snapshot answer find itself not current, so
    // it is dropped. loadingChanged fires only if a request was actually pending.
    m_mapSnapshotCallers.remove(item);
    if (m_requestedMapSnapshotRequests.remove(item))
        Q_EMIT loadingChanged(item);
    m_loadedMapSnapshotRequests.remove(item);
    setMapSnapshot(item, std::nullopt);
}

void PanelModel::discardInterpretation(const ItemID &item)
{
    m_interpretationCallers.remove(item);
    if (m_requestedInterpretationTexts.remove(item))
        Q_EMIT loadingChanged(item);
    m_loadedInterpretationTexts.remove(item);
    setInterpretation(item, std::nullopt);
    discardMapSnapshot(item);
    // Value focus indexes into this card's reading, so it is cleared when the reading goes.
    if (focusedItemID() == item)
        assign(m_focusedInterpretationValueIndex, std::optional<qsizetype>(),
               &PanelModel::focusedInterpretationValueIndexChanged);
}

void PanelModel::setInterpretation(const ItemID &item, std::optional<Interpretation> interpretation)
{
    if (assignEntry(m_interpretations, item, std::move(interpretation)))
        Q_EMIT interpretationsChanged(item);
}

void PanelModel::setMapSnapshot(const ItemID &item, std::optional<QByteArray> image)
{
    if (assignEntry(m_mapSnapshots, item, std::move(image)))
        Q_EMIT mapSnapshotsChanged(item);
}

} // namespace quorin
