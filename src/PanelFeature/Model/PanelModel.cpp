/*
 * Implements the panel model's loading path. open() resets the state of a showing and loads the
 * tabs and then the strip. reload() picks a history, pinboard or search read, and applyLoad()
 * filters the result, hides items being deleted and places focus. A shared atomic generation
 * counter, raised by every load and by teardown(), lets loadOnWorker skip jobs that were overtaken
 * and drop stale results. Database commits hop to the GUI thread and debounce into a reload that
 * keeps the focused card; a second generation counter makes hops from an earlier observation do
 * nothing.
 */
#include "PanelFeature/Model/PanelModel.h"

#include "Core/Calendar.h"
#include "Core/ContinueOn.h"
#include "Core/FinishedResult.h"
#include "Core/Logging.h"
#include "Core/RequiredField.h"
#include "Domain/StructuredSearch.h"
#include "PanelFeature/Model/TabPresentation.h"

#include <QMetaObject>

#include <algorithm>

namespace quorin {

PanelModel::PanelModel(Parameters parameters, QObject *parent)
    : QObject(parent)
    , onCloseHandler(parameters.onClose)
    , m_repository(parameters.repository)
    , m_interpret(parameters.interpret)
    , m_mapSnapshot(parameters.mapSnapshot)
    , m_imageConversion(parameters.imageConversion)
    , m_writeImagePayload(parameters.writeImagePayload)
    , m_loadImageConversionOptions(parameters.loadImageConversionOptions)
    , m_saveImageConversionOptions(parameters.saveImageConversionOptions)
    , m_performPaste(parameters.performPaste)
    , m_preparePaste(parameters.preparePaste)
    , m_isPlainTextModifierDown(parameters.isPlainTextModifierDown)
    , m_preferences(parameters.preferences)
    , m_clock(parameters.clock)
    , m_now(parameters.now)
    , m_recentLimit(parameters.recentLimit)
    , m_searchLimit(parameters.searchLimit)
    , m_debounce(parameters.debounce)
    , m_observationDebounce(parameters.observationDebounce)
    , m_executors(parameters.executors)
{
    // Checks that each listed operation is set; preparePaste is left out because it may be unset.
    QUORIN_REQUIRE_FIELD(parameters, writeImagePayload);
    QUORIN_REQUIRE_FIELD(parameters, loadImageConversionOptions);
    QUORIN_REQUIRE_FIELD(parameters, saveImageConversionOptions);
    QUORIN_REQUIRE_FIELD(parameters, performPaste);
    QUORIN_REQUIRE_FIELD(parameters, isPlainTextModifierDown);
    QUORIN_REQUIRE_FIELD(parameters, preferences);
    QUORIN_REQUIRE_FIELD(parameters, now);
    QUORIN_REQUIRE_FIELD(parameters, onClose);
    // Read once here; open() reads them again for every showing.
    m_imageConversionOptions = m_loadImageConversionOptions();
    // Deletions left unfinished by an earlier run are queued before anything loads, so those items
    // never show.
    resumeDeletions();
    // Only with a preparePaste: any change to focus, the strip or the focused value reads the
    // paste ahead again.
    if (m_preparePaste) {
        for (const auto changed : {&PanelModel::focusedIndexChanged, &PanelModel::visibleItemsChanged,
                                   &PanelModel::focusedInterpretationValueIndexChanged})
            connect(this, changed, this, &PanelModel::prepareFocusedPaste);
    }
}

PanelModel::~PanelModel()
{
    // Once cancelled, no commit callback runs or is still running: none can
    // reach this model while it goes.
    m_observation.cancel();
}

void PanelModel::open()
{
    // Drops a debounced search still waiting, so it cannot fire after the reset below and reload a
    // second time.
    cancelSearch();
    assign(m_searchText, QString(), &PanelModel::searchTextChanged);
    assign(m_sourceFilter, std::optional<SourceFilter>(), &PanelModel::sourceFilterChanged);
    assign(m_focusedIndex, std::optional<qsizetype>(), &PanelModel::focusedIndexChanged);
    assign(m_focusedInterpretationValueIndex, std::optional<qsizetype>(),
           &PanelModel::focusedInterpretationValueIndexChanged);
    // The saved options replace any that the last showing's popover changed without saving.
    assign(m_imageConversionOptions, m_loadImageConversionOptions(), &PanelModel::imageConversionOptionsChanged);
    assign(m_imageConversionTargetID, std::optional<ItemID>(), &PanelModel::imageConversionTargetIDChanged);
    assign(m_imageConversionSourceDimensions, std::optional<ImageDimensions>(),
           &PanelModel::imageConversionSourceDimensionsChanged);
    assign(m_imageConversionErrorMessage, std::optional<QString>(), &PanelModel::imageConversionErrorMessageChanged);
    // Pinboards first: reloadPinboards may switch a vanished selected pinboard to history, and
    // reload() must read the tab that is actually selected.
    reloadPinboards();
    reload();
    // Raised only after the strip has been loaded or its load started.
    ++m_openCount;
    Q_EMIT openCountChanged();
}

void PanelModel::teardown()
{
    cancelSearch();
    // A search still under way belongs to the showing that ends here.
    ++*m_latestLoad;
    m_draggedItemID.reset();
    dismissImageConversion();
}

void PanelModel::cancelSearch()
{
    m_searchWait.cancel();
}

void PanelModel::startObserving()
{
    // The first call of a showing notes whether a deletion failure is already shown, so
    // stopObserving clears it when this showing ends.
    if (!m_observing) {
        m_observing = true;
        m_deletionFailureSeen = m_deletionFailure.has_value();
        prepareFocusedPaste();
    }
    // Repeated calls while a subscription is live add none.
    if (m_observation.isActive())
        return;
    // The new generation tags this subscription's callbacks; stopObserving raises it, so hops
    // already queued from an older subscription are ignored.
    const quint64 generation = ++m_observationGeneration;
    // The callback may come on any thread: it only hops to this one. The
    // handle is cancelled before the model goes, so `this` outlives every call.
    m_observation = m_repository.observeChanges([this, generation] {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_observationGeneration && m_observation.isActive())
                    scheduleObservationReload();
            },
            Qt::QueuedConnection);
    });
}

void PanelModel::stopObserving()
{
    // Cancelled, replaced by an empty handle, and the generation raised: any hop already queued
    // fails its check, and a waiting debounced reload is dropped.
    m_observation.cancel();
    m_observation = ObservationHandle();
    ++m_observationGeneration;
    m_observationReload.cancel();
    m_observing = false;
    // A failure told in the showing that ends is not told again.
    if (std::exchange(m_deletionFailureSeen, false))
        assign(m_deletionFailure, std::optional<QString>(), &PanelModel::deletionFailureChanged);
    // With m_observing now false, this lets go of the paste read ahead.
    prepareFocusedPaste();
}

void PanelModel::scheduleObservationReload()
{
    // The handle belongs to the model: a model that is gone reloads nothing.
    m_observationReload = m_clock->schedule(m_observationDebounce, [this] { reload(focusedItemID()); });
}

void PanelModel::setSearchText(const QString &text)
{
    assign(m_searchText, text, &PanelModel::searchTextChanged);
    // Any focus inside a card's values is dropped at once; the strip itself reloads only when the
    // debounce ends.
    assign(m_focusedInterpretationValueIndex, std::optional<qsizetype>(),
           &PanelModel::focusedInterpretationValueIndexChanged);
    // No preserving item here: focus falls back to its old index clamped to the new list, e.g.
    // index 5 over 3 results becomes 2.
    m_searchWait = m_clock->schedule(m_debounce, [this] { reload(); });
}

void PanelModel::reload(const std::optional<ItemID> &preserving)
{
    const Clock::Duration started = m_clock->uptime();
    // Every load raises the generation, synchronous ones included, so a worker search still
    // running for earlier text is dropped when it finishes.
    ++*m_latestLoad;
    const StructuredSearch query = parseSearchQuery(m_searchText, m_now(), Calendar::current());
    const std::optional<QString> match = ftsQuery(query.freeText);

    // A ranked match string sends the search to the worker; filters alone are read below on this
    // thread.
    if (match) {
        // A ranked search can take long over a large history.
        loadOnWorker([repository = m_repository, query, match,
                      limit = m_searchLimit] { return repository.searchStructured(query, match, limit); },
                     preserving, LoadMode::search, started);
        return;
    }

    LoadMode mode = LoadMode::history;
    QList<ClipboardItem> items;
    // Any exception from a synchronous read shows an empty strip instead of escaping.
    try {
        if (query.hasFilters()) {
            mode = LoadMode::search;
            items = m_repository.searchStructured(query, std::nullopt, m_searchLimit);
        } else if (m_selectedTab.isHistory()) {
            items = m_repository.recentItems(m_recentLimit);
        } else {
            mode = LoadMode::pinboard;
            const PinboardID pinboard = *m_selectedTab.pinboardID();
            // The same pinboard still shown with, say, 1,500 cards keeps them and reads on the
            // worker; one with 999 cards, or a newly chosen one, is read here.
            if (m_shownPinboard == pinboard && m_visibleItems.size() >= largePinboardSize) {
                // The cards shown stay, focused as asked, and can be used
                // until the fresh list arrives; it keeps the card focused then.
                restoreFocus(preserving);
                // No preserving item is passed: for a pinboard load, loadOnWorker takes the card
                // focused when the list arrives.
                loadOnWorker([repository = m_repository, pinboard] { return repository.items(pinboard); }, std::nullopt,
                             mode, started);
                return;
            }
            items = m_repository.items(pinboard);
        }
    } catch (...) {
        items.clear();
    }
    applyLoad(items, preserving, mode, started);
}

void PanelModel::loadOnWorker(std::function<QList<ClipboardItem>()> read, const std::optional<ItemID> &preserving,
                              LoadMode mode, Clock::Duration started)
{
    // It runs on a reader connection of the worker; only the newest load
    // applies.
    const quint64 generation = m_latestLoad->load();
    // The generation this load raised the counter to; the job and the continuation both compare
    // against it.
    const QFuture<QList<ClipboardItem>> loaded =
        runOn(m_executors.search, [read = std::move(read), latest = m_latestLoad, generation] {
            // Overtaken before it started: its result would be dropped.
            if (latest->load() != generation)
                return QList<ClipboardItem>();
            return read();
        });
    continueOn(this, loaded, [this, generation, preserving, mode, started](QFuture<QList<ClipboardItem>> done) {
        // A load or teardown since this one started makes the result stale.
        if (generation != m_latestLoad->load())
            return;
        // When finishedResult yields no value, the strip is emptied.
        const QList<ClipboardItem> items = finishedResult(done).value_or(QList<ClipboardItem>());
        // For a pinboard, focus follows the card focused now, which the user may have moved while
        // the old cards stayed usable.
        applyLoad(items, mode == LoadMode::pinboard ? focusedItemID() : preserving, mode, started);
    });
}

void PanelModel::applyLoad(const QList<ClipboardItem> &items, const std::optional<ItemID> &preserving, LoadMode mode,
                           Clock::Duration started)
{
    // Only a pinboard load records which pinboard is shown; reload compares it to decide whether a
    // large list may stay while it is read again.
    m_shownPinboard = mode == LoadMode::pinboard ? m_selectedTab.pinboardID() : std::nullopt;
    QList<ClipboardItem> shown = applySourceFilter(items, m_sourceFilter);
    // Cards whose deletion is under way are hidden from every load until it ends.
    if (!m_deletingItems.isEmpty())
        shown.removeIf([this](const ClipboardItem &item) { return m_deletingItems.contains(item.id()); });
    assign(m_visibleItems, std::move(shown), &PanelModel::visibleItemsChanged);
    restoreFocus(preserving);
    // Time from the reload call to here, any worker wait included, in milliseconds.
    const double ms = std::chrono::duration<double, std::milli>(m_clock->uptime() - started).count();
    const auto count = static_cast<long long>(m_visibleItems.size());
    const char *name = mode == LoadMode::search ? "search" : mode == LoadMode::pinboard ? "pinboard" : "history";
    qCInfo(lcPerf, "reload mode=%s items=%lld ms=%f", name, count, ms);
    qCDebug(lcPanel, "reload: items=%lld", count);
}

void PanelModel::restoreFocus(const std::optional<ItemID> &preserving)
{
    std::optional<qsizetype> focus;
    // An empty strip leaves focus empty.
    if (!m_visibleItems.isEmpty()) {
        // Looks up the preserved item; without one, the search is skipped.
        const auto listed = preserving
                                ? std::find_if(m_visibleItems.cbegin(), m_visibleItems.cend(),
                                               [&](const ClipboardItem &item) { return item.id() == *preserving; })
                                : m_visibleItems.cend();
        // Not found: keep the old index clamped into the list, or else the first card; e.g. focus
        // 7 over 4 cards becomes 3.
        if (listed != m_visibleItems.cend())
            focus = listed - m_visibleItems.cbegin();
        else
            focus = m_focusedIndex ? std::clamp<qsizetype>(*m_focusedIndex, 0, m_visibleItems.size() - 1) : 0;
    }
    assign(m_focusedIndex, focus, &PanelModel::focusedIndexChanged);
}

std::optional<PanelModel::ItemID> PanelModel::focusedItemID() const
{
    if (const std::optional<ClipboardItem> item = focusedItem())
        return item->id();
    return std::nullopt;
}

void PanelModel::reloadPinboards()
{
    QList<Pinboard> pinboards;
    // A failed read leaves only the history tab.
    try {
        pinboards = m_repository.pinboards();
    } catch (...) {
        pinboards.clear();
    }
    QList<PanelTab> tabs{PanelTab::history()};
    for (const Pinboard &pinboard : pinboards)
        tabs.append(PanelTab::pinboard(pinboard.id()));
    assign(m_pinboards, std::move(pinboards), &PanelModel::pinboardsChanged);
    assign(m_tabs, std::move(tabs), &PanelModel::tabsChanged);
    // A selected pinboard that disappeared falls back to history; this only switches the tab and
    // loads no items.
    if (!m_tabs.contains(m_selectedTab))
        setSelectedTab(PanelTab::history());
}

void PanelModel::setSelectedTab(const PanelTab &tab)
{
    assign(m_selectedTab, tab, &PanelModel::selectedTabChanged);
}

QString PanelModel::emptyStateMessage() const
{
    // Search text takes precedence over the tab, so a pinboard with no matches still reads "No
    // matches".
    if (!m_searchText.isEmpty())
        return QStringLiteral("No matches");
    if (m_selectedTab.isHistory())
        return QStringLiteral("Copy something to get started");
    return QStringLiteral("No items in this pinboard — right-click a card to add it");
}

void PanelModel::setCaptureNotice(const std::optional<QString> &notice)
{
    assign(m_captureNotice, notice, &PanelModel::captureNoticeChanged);
}

void PanelModel::setPasteNotice(const std::optional<QString> &notice)
{
    assign(m_pasteNotice, notice, &PanelModel::pasteNoticeChanged);
}

QList<TabChip> PanelModel::chips() const
{
    return tabChips(m_tabs, m_pinboards, m_selectedTab);
}

} // namespace quorin
