#pragma once

#include "Clients/ImageConversionClient.h"
#include "Clients/InterpretClient.h"
#include "Clients/MapSnapshotClient.h"
#include "Core/CancellationToken.h"
#include "Core/Clock.h"
#include "Core/ID.h"
#include "Database/ObservationHandle.h"
#include "Domain/ClipboardItem.h"
#include "Domain/ImageConversionOptions.h"
#include "Domain/ImageDimensions.h"
#include "Domain/Interpretation/Interpretation.h"
#include "Domain/PasteboardPayload.h"
#include "Domain/Pinboard.h"
#include "Domain/TextTransform.h"
#include "PanelFeature/Model/PanelExecutors.h"
#include "PanelFeature/Model/PanelTab.h"
#include "PanelFeature/Model/SourceFilter.h"
#include "PanelFeature/Model/TabChip.h"
#include "PasteFeature/CopyOnlyReason.h"
#include "PasteFeature/PasteOutcome.h"
#include "PasteFeature/PasteRequest.h"
#include "PasteFeature/URLCleaningMode.h"
#include "Persistence/ClipboardRepository.h"
#include "Settings/PanelPreferences.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// The state behind the floating panel: the strip of cards (the recent
// history, one pinboard, or a search over the whole history), keyboard focus,
// the source-application filter, the tabs, the readings of text cards, the
// image-conversion popover, and the picks that become paste requests.
//
// GUI thread. Every observed property has its change signal, emitted only
// when a write really changes the value, so a reload that finds what is shown
// already redraws nothing. Repository calls are synchronous, except ranked
// searches and the reloads of a large pinboard that is already shown, which
// run on a worker and are applied only when no newer load has started since,
// and the deletion of an item, which runs on the edits executor with the
// edits asked for until it has ended.
// The blocking client calls (interpreting, map snapshots, measuring and
// converting images) run on the executors; every deferred piece of work
// belongs to the model, so nothing of it runs once the model is gone.
class PanelModel : public QObject {
    Q_OBJECT

public:
    using ItemID = ID<ClipboardItem>;
    using PinboardID = ID<Pinboard>;
    // Carries out a paste; the future finishes, on the GUI thread, with its
    // outcome. One that is cancelled or ends in an exception counts as failed.
    using PerformPaste = std::function<QFuture<PasteOutcome>(const PasteRequest &request)>;

    // What the model works with, by name. Every operation must be set.
    struct Parameters {
        ClipboardRepository repository;
        InterpretClient interpret;
        MapSnapshotClient mapSnapshot;
        ImageConversionClient imageConversion;
        // Writes a converted image to the clipboard.
        std::function<void(const PasteboardPayload &payload)> writeImagePayload;
        std::function<ImageConversionOptions()> loadImageConversionOptions;
        std::function<void(const ImageConversionOptions &options)> saveImageConversionOptions;
        PerformPaste performPaste;
        // Reads ahead the paste that picking the focused card would make
        // while the panel shows, or lets go of it (nothing). May be unset.
        std::function<void(const std::optional<PasteRequest> &request)> preparePaste;
        // Whether the plain-text modifier is held now.
        std::function<bool()> isPlainTextModifierDown;
        // The preferences, read at each use.
        std::function<PanelPreferences()> preferences;
        std::shared_ptr<Clock> clock;
        std::function<QDateTime()> now;
        // Bounds of the history list and of searches (a pinboard's list is
        // unbounded). Every caller sets them and the debounces below: the
        // zeros only keep a forgotten one defined (an empty strip).
        qint64 recentLimit = 0;
        qint64 searchLimit = 0;
        // The quiet time after typing before a search runs, and after a
        // database commit before the strip reloads.
        Clock::Duration debounce{};
        Clock::Duration observationDebounce{};
        // Becomes onCloseHandler, which the owner may replace later.
        std::function<void()> onClose;
        PanelExecutors executors;
    };

    // Stores everything and reads the image-conversion options once; loads
    // and observes nothing.
    explicit PanelModel(Parameters parameters, QObject *parent = nullptr);
    ~PanelModel() override;

    // A pinboard that shows at least this many cards is read again on the
    // search worker, keeping its cards meanwhile (reading ten thousand items
    // takes tens of milliseconds); a smaller one, or one newly chosen, is read
    // at once.
    static constexpr qsizetype largePinboardSize = 1000;

    // Run after every pick has been carried out, whatever its outcome (the
    // panel hides), and after a successful image copy.
    std::function<void()> onCloseHandler;
    // Run with the reason when a paste stopped after writing the clipboard
    // (the copy-only notice); not for the copy operations.
    std::function<void(const CopyOnlyReason &reason)> onCopyOnly = [](const CopyOnlyReason &) {};

    // --- Observed state ---------------------------------------------------

    const QString &searchText() const { return m_searchText; }
    // The cards of the strip, in display order.
    const QList<ClipboardItem> &visibleItems() const { return m_visibleItems; }
    // The index of the focused card; nothing exactly when the strip is empty
    // (after each load).
    std::optional<qsizetype> focusedIndex() const { return m_focusedIndex; }
    // The focused value among the focused card's focusable reading values.
    std::optional<qsizetype> focusedInterpretationValueIndex() const { return m_focusedInterpretationValueIndex; }
    const std::optional<SourceFilter> &sourceFilter() const { return m_sourceFilter; }
    // Completed open() calls.
    int openCount() const { return m_openCount; }
    const QHash<ItemID, Interpretation> &interpretations() const { return m_interpretations; }
    const QHash<ItemID, QByteArray> &mapSnapshots() const { return m_mapSnapshots; }
    // The history tab, then one tab per pinboard.
    const QList<PanelTab> &tabs() const { return m_tabs; }
    const PanelTab &selectedTab() const { return m_selectedTab; }
    // As last fetched by reloadPinboards().
    const QList<Pinboard> &pinboards() const { return m_pinboards; }
    // The item whose image-conversion popover is open.
    const std::optional<ItemID> &imageConversionTargetID() const { return m_imageConversionTargetID; }
    const ImageConversionOptions &imageConversionOptions() const { return m_imageConversionOptions; }
    const std::optional<ImageDimensions> &imageConversionSourceDimensions() const
    {
        return m_imageConversionSourceDimensions;
    }
    const std::optional<QString> &imageConversionErrorMessage() const { return m_imageConversionErrorMessage; }
    bool isConvertingImage() const { return m_isConvertingImage; }
    // Why new copies are not being saved, shown in the header until they
    // are again; nothing while copies are saved.
    const std::optional<QString> &captureNotice() const { return m_captureNotice; }
    // Why the last deletion of an item failed (the card came back), until the
    // end of a showing that told it (one under way, or the next) or a
    // deletion that succeeds.
    const std::optional<QString> &deletionFailure() const { return m_deletionFailure; }
    // Why the last paste did not go through, until the next one.
    const std::optional<QString> &pasteNotice() const { return m_pasteNotice; }
    // What the header says: the capture notice, else the paste notice, else
    // the deletion failure.
    const std::optional<QString> &headerNotice() const
    {
        return m_captureNotice ? m_captureNotice : m_pasteNotice ? m_pasteNotice : m_deletionFailure;
    }

    // --- Showing, loading and searching -----------------------------------

    // Prepares a new showing: no search text, filter or focus, the saved
    // image options, the tabs and the strip loaded afresh (focus on the first
    // card). Keeps the selected tab, the readings and the drag.
    void open();
    // Drops transient work: the pending search, the drag, image measuring and
    // conversion. Keeps the text, the strip, focus, filter and tabs.
    void teardown();
    // Reload the strip 80 ms after the last of a burst of database commits,
    // keeping the focused card; only while observing.
    void startObserving();
    void stopObserving();
    // Loads the strip (a search when the text holds a word or a filter, else
    // the selected tab's list), filters it and places focus, on `preserving`
    // when it is still listed.
    void reload(const std::optional<ItemID> &preserving = std::nullopt);
    // Refetches the pinboards and rebuilds the tabs; a selected pinboard that
    // is gone gives way to the history tab. Loads no items.
    void reloadPinboards();
    // Stores the text and reloads once typing has paused (keeping focus at
    // its index).
    void setSearchText(const QString &text);
    // The text shown over an empty strip.
    QString emptyStateMessage() const;
    // Set by whoever stores the copies, whether the panel shows or not.
    void setCaptureNotice(const std::optional<QString> &notice);
    void setPasteNotice(const std::optional<QString> &notice);
    QList<TabChip> chips() const;

    // --- Focus, picks and the source filter -------------------------------

    std::optional<ClipboardItem> focusedItem() const;
    bool cleansTrackingParametersByDefault() const { return m_preferences().cleansLinksByDefault; }
    // Moves focus, clamped to the strip, and leaves the card's values.
    void moveFocus(int by);
    // One step through the focused card's values (down: positive); false
    // when there is nothing to move.
    bool moveInterpretationValueFocus(int by);
    // Copies the focused value; false when no value has focus.
    bool copyFocusedInterpretationValue();

    // The picks. Each ends the transient work at once and pastes from a task
    // queued on the event loop; then the panel closes.
    void selectFocused(bool plainText);
    // `number` counts from 1; out of range does nothing.
    void selectByNumber(int number, bool plainText);
    void select(const ClipboardItem &item);
    void selectPlainText(const ClipboardItem &item);
    void selectTransformed(const ClipboardItem &item, TextTransform transform);
    void selectURL(const ClipboardItem &item, URLCleaningMode cleaning);
    void pasteInterpretationValue(const InterpretationValue &value, const ClipboardItem &item);
    void copyOriginal(const ClipboardItem &item);
    void copyInterpretationValue(const InterpretationValue &value, const ClipboardItem &item);

    // With Option down: only the focused card's application (the one chosen
    // when Option went down stays while it is held), or with `inverted` every
    // other item. With Option up: the whole list again.
    void setSourceAppFilter(bool optionDown, bool inverted);

    // A card dragged out of the panel. Starting a drag clears the filter.
    void beginDraggingItem(const ItemID &item);
    void endDraggingItem() { m_draggedItemID.reset(); }
    std::optional<ItemID> currentDraggedItemID() const { return m_draggedItemID; }

    // --- Readings of text cards and their maps -----------------------------

    // Asks for the reading of a text card's text (and then its map) unless it
    // is known or already asked for; only text items with text. `caller`
    // stands for the asking card's task: cancel it to drop the answer.
    void loadInterpretation(const ClipboardItem &item, const CancellationToken &caller = {});
    std::optional<Interpretation> interpretation(const ItemID &item) const;
    std::optional<QByteArray> mapSnapshot(const ItemID &item) const;
    bool isLoadingInterpretation(const ItemID &item) const { return m_requestedInterpretationTexts.contains(item); }
    bool isLoadingMapSnapshot(const ItemID &item) const { return m_requestedMapSnapshotRequests.contains(item); }
    // Forgets the item's reading and map (its text changed or it is gone).
    void discardInterpretation(const ItemID &item);

    // --- Tabs, pinboards and edits -----------------------------------------

    void nextTab();
    void previousTab();
    // Shows the tab's list with an empty search; a tab not in `tabs` is
    // ignored.
    void selectTab(const PanelTab &tab);
    void createPinboard(const QString &name, const QString &colorHex);
    // Creates a pinboard holding `item` and shows it.
    void createPinboard(const ItemID &containing, const QString &name, const QString &colorHex);
    void renamePinboard(const PinboardID &pinboard, const QString &name);
    void recolorPinboard(const PinboardID &pinboard, const QString &colorHex);
    void deletePinboard(const PinboardID &pinboard);
    void addToPinboard(const ClipboardItem &item, const PinboardID &pinboard);
    // Adds the dropped item and shows the pinboard.
    void dropItemToPinboard(const ItemID &item, const PinboardID &pinboard);
    // From the selected pinboard; nothing on the history tab.
    void removeFromPinboard(const ClipboardItem &item);
    // The card goes from the strip at once and never shows while the item is
    // deleted; a deletion that fails leaves the item whole, and its card comes
    // back (see deletionFailure). Every edit of the history here (those above,
    // renameItem, updateItemText, the mark a copied conversion leaves) runs on
    // the edits executor, in the order asked for, behind a deletion asked for
    // before: the GUI thread never waits for the history's writer, and the
    // lists show each edit's outcome when it comes.
    void deleteItem(const ItemID &item);
    void deleteItem(const ClipboardItem &item) { deleteItem(item.id()); }
    // The name trimmed; an empty one clears it.
    void renameItem(const ClipboardItem &item, const QString &name);
    // Replaces the item's content by the text. Finishes on the GUI thread,
    // with false when the history refused it (the item is gone, the text is
    // blank) and nothing changed; cancelled when the model goes first.
    QFuture<bool> updateItemText(const ClipboardItem &item, const QString &text);

    // --- Image conversion ---------------------------------------------------

    // Opens the popover on an image item with the saved options and measures
    // the image.
    void presentImageConversion(const ClipboardItem &item);
    // Closes the popover and drops any measuring or conversion.
    void dismissImageConversion();
    // The options change without being saved; a successful copy saves them.
    void setImageConversionFormat(ImageOutputFormat format);
    void setImageConversionSize(ImageSizePreset size);
    void setImageConversionQuality(double quality);
    // Converts with the options shown and copies the result.
    void copyImageFromEditor(const ClipboardItem &item);
    // Converts with the saved options and copies the result.
    void copyOptimizedImage(const ClipboardItem &item);
    // The size the copy will have, once the source's size is known.
    std::optional<ImageDimensions> imageConversionOutputDimensions() const;

Q_SIGNALS:
    void searchTextChanged();
    void visibleItemsChanged();
    void focusedIndexChanged();
    void focusedInterpretationValueIndexChanged();
    void sourceFilterChanged();
    void openCountChanged();
    // An entry was added, removed or replaced by a different value.
    void interpretationsChanged(const quorin::ID<quorin::ClipboardItem> &item);
    void mapSnapshotsChanged(const quorin::ID<quorin::ClipboardItem> &item);
    // isLoadingInterpretation or isLoadingMapSnapshot changed for the item.
    void loadingChanged(const quorin::ID<quorin::ClipboardItem> &item);
    void tabsChanged();
    void selectedTabChanged();
    void pinboardsChanged();
    void imageConversionTargetIDChanged();
    void imageConversionOptionsChanged();
    void imageConversionSourceDimensionsChanged();
    void imageConversionErrorMessageChanged();
    void isConvertingImageChanged();
    void captureNoticeChanged();
    void pasteNoticeChanged();
    void deletionFailureChanged();

private:
    // Writes `value` and emits `changed` only when it differs.
    template<typename T, typename Signal>
    void assign(T &field, T value, Signal changed)
    {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT(this->*changed)();
    }

    void scheduleObservationReload();
    enum class LoadMode { history, pinboard, search };
    // Runs `read` on the search worker and applies its result unless a newer
    // load started in the meantime. A pinboard's fresh list keeps the card
    // focused when it arrives; a search's keeps `preserving`.
    void loadOnWorker(std::function<QList<ClipboardItem>()> read, const std::optional<ItemID> &preserving,
                      LoadMode mode, Clock::Duration started);
    void applyLoad(const QList<ClipboardItem> &items, const std::optional<ItemID> &preserving, LoadMode mode,
                   Clock::Duration started);
    void restoreFocus(const std::optional<ItemID> &preserving);
    std::optional<ItemID> focusedItemID() const;
    // Has the paste of the focused card read ahead while observing (the
    // panel shows), and nothing otherwise.
    void prepareFocusedPaste();
    void setSelectedTab(const PanelTab &tab);
    void reloadKeepingCard();
    // Deletes, as deleteItem() does, the items whose deletion an earlier run
    // of the program recorded and did not end: they never show.
    void resumeDeletions();
    // Runs `write`, an edit of the history, on the edits executor after the
    // edits queued before it, then `done` on this thread with whether it
    // succeeded (a failure is logged).
    void edit(const char *action, std::function<void()> write, std::function<void(bool succeeded)> done);
    void cancelSearch();

    bool plainTextRule(const ClipboardItem &item, bool flag) const;
    QList<InterpretationValue> focusedInterpretationValues() const;
    void carryOut(const PasteRequest &request, bool reportsCopyOnly);
    PasteRequest request(const ClipboardItem &item, bool plainTextOnly, PasteMode mode) const;

    void loadMapSnapshot(const ItemID &item, const Interpretation &interpretation, const CancellationToken &caller);
    void discardMapSnapshot(const ItemID &item);
    std::optional<QString> currentTextContent(const ItemID &item) const;
    void setInterpretation(const ItemID &item, std::optional<Interpretation> interpretation);
    void setMapSnapshot(const ItemID &item, std::optional<QByteArray> image);

    void performImageConversion(const ClipboardItem &item, const ImageConversionOptions &options);
    void finishImageConversion(const ClipboardItem &item, const ImageConversionOptions &options,
                               const ConvertedImage &converted);
    void clearImageConversion();

    // Injected.
    const ClipboardRepository m_repository;
    const InterpretClient m_interpret;
    const MapSnapshotClient m_mapSnapshot;
    const ImageConversionClient m_imageConversion;
    const std::function<void(const PasteboardPayload &)> m_writeImagePayload;
    const std::function<ImageConversionOptions()> m_loadImageConversionOptions;
    const std::function<void(const ImageConversionOptions &)> m_saveImageConversionOptions;
    const PerformPaste m_performPaste;
    const std::function<void(const std::optional<PasteRequest> &request)> m_preparePaste;
    const std::function<bool()> m_isPlainTextModifierDown;
    const std::function<PanelPreferences()> m_preferences;
    const std::shared_ptr<Clock> m_clock;
    const std::function<QDateTime()> m_now;
    const qint64 m_recentLimit;
    const qint64 m_searchLimit;
    const Clock::Duration m_debounce;
    const Clock::Duration m_observationDebounce;
    const PanelExecutors m_executors;

    // Observed.
    QString m_searchText;
    QList<ClipboardItem> m_visibleItems;
    std::optional<ItemID> m_imageConversionTargetID;
    ImageConversionOptions m_imageConversionOptions;
    std::optional<ImageDimensions> m_imageConversionSourceDimensions;
    std::optional<QString> m_imageConversionErrorMessage;
    bool m_isConvertingImage = false;
    std::optional<QString> m_captureNotice;
    std::optional<QString> m_pasteNotice;
    std::optional<QString> m_deletionFailure;
    std::optional<qsizetype> m_focusedIndex;
    std::optional<qsizetype> m_focusedInterpretationValueIndex;
    std::optional<SourceFilter> m_sourceFilter;
    int m_openCount = 0;
    QHash<ItemID, Interpretation> m_interpretations;
    QHash<ItemID, QByteArray> m_mapSnapshots;
    QList<PanelTab> m_tabs{PanelTab::history()};
    PanelTab m_selectedTab = PanelTab::history();
    QList<Pinboard> m_pinboards;

    // Not observed.
    ObservationHandle m_observation;
    // Between startObserving() and stopObserving(): the panel shows.
    bool m_observing = false;
    // Tells a commit's hop to the GUI thread whether it still belongs to the
    // current observation.
    quint64 m_observationGeneration = 0;
    TimerHandle m_observationReload;
    TimerHandle m_searchWait;
    // Raised by every load and by teardown(): a search of an older
    // generation is skipped, or its result dropped. Read by the search jobs.
    const std::shared_ptr<std::atomic<quint64>> m_latestLoad = std::make_shared<std::atomic<quint64>>(0);
    // The pinboard whose whole list the strip shows, after a pinboard load.
    std::optional<PinboardID> m_shownPinboard;
    std::optional<ItemID> m_draggedItemID;
    // The items whose deletion is under way: no load shows them.
    QSet<ItemID> m_deletingItems;
    // The deletion failure has shown in the showing under way.
    bool m_deletionFailureSeen = false;
    std::optional<CancellationToken> m_imageConversionTask;
    std::optional<CancellationToken> m_imageInspectionTask;
    QHash<ItemID, QString> m_requestedInterpretationTexts;
    QHash<ItemID, QString> m_loadedInterpretationTexts;
    // The runs waiting for each request's answer: it stands while one of
    // them is not cancelled.
    QHash<ItemID, QList<CancellationToken>> m_interpretationCallers;
    QHash<ItemID, MapSnapshotRequest> m_requestedMapSnapshotRequests;
    QHash<ItemID, QList<CancellationToken>> m_mapSnapshotCallers;
    QHash<ItemID, MapSnapshotRequest> m_loadedMapSnapshotRequests;
};

} // namespace quorin
