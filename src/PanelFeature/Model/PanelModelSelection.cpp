// PanelModel: keyboard focus, the source filter, the drag, and the picks that
// become paste requests.

#include "Core/ContinueOn.h"
#include "Domain/PastePayload.h"
#include "PanelFeature/Model/PanelModel.h"
#include "PasteFeature/PasteEngine.h"

#include <QMetaObject>

#include <algorithm>

namespace quorin {

namespace {

// How many of a reading's actionable values the keyboard can visit.
qsizetype focusableValueCount(const InterpretationKind &kind)
{
    // Used as a cap on the values shown. A key-value or plain reading offers up to three; every
    // other kind offers one.
    const auto &payload = kind.payload();
    if (std::holds_alternative<InterpretationKind::KeyValue>(payload)
        || std::holds_alternative<InterpretationKind::Plain>(payload))
        return 3;
    return 1; // a map, a colour, a timestamp
}

} // namespace

std::optional<ClipboardItem> PanelModel::focusedItem() const
{
    // Nothing when focus is unset, or when the index now lies outside the visible list after it
    // shrank.
    if (!m_focusedIndex || *m_focusedIndex < 0 || *m_focusedIndex >= m_visibleItems.size())
        return std::nullopt;
    return m_visibleItems.at(*m_focusedIndex);
}

QList<InterpretationValue> PanelModel::focusedInterpretationValues() const
{
    const std::optional<ClipboardItem> item = focusedItem();
    if (!item)
        return {};
    const auto found = m_interpretations.constFind(item->id());
    if (found == m_interpretations.cend())
        return {};
    const QList<InterpretationValue> values = found->actionableValues();
    // For example, a key-value reading with five values gives the first three. A map reading with
    // two values gives one.
    return values.first(std::min(values.size(), focusableValueCount(found->kind)));
}

void PanelModel::moveFocus(int by)
{
    if (m_visibleItems.isEmpty())
        return;
    // With no focus, the move counts from 0. Example with 10 cards and no focus: by −1 gives
    // clamp(−1, 0, 9) = 0, and by +1 gives 1.
    const qsizetype target = std::clamp<qsizetype>(m_focusedIndex.value_or(0) + by, 0, m_visibleItems.size() - 1);
    assign(m_focusedIndex, std::optional(target), &PanelModel::focusedIndexChanged);
    // A new card has its own values, so value focus is cleared.
    assign(m_focusedInterpretationValueIndex, std::optional<qsizetype>(),
           &PanelModel::focusedInterpretationValueIndexChanged);
}

// Moves one step whatever the size of by. Forward from no value goes to index 0 and stops at the
// last value: with 3 values, index 2 stays 2, and the call still returns true. Backward from index
// 0 returns to the card itself. Backward with no value focused returns false, leaving the key to
// the caller.
bool PanelModel::moveInterpretationValueFocus(int by)
{
    if (by == 0)
        return false;
    const qsizetype count = focusedInterpretationValues().size();
    if (count == 0)
        return false;
    std::optional<qsizetype> index = m_focusedInterpretationValueIndex;
    if (by > 0) {
        index = std::min(count - 1, index.value_or(-1) + 1);
    } else {
        if (!index)
            return false;
        index = *index == 0 ? std::nullopt : std::optional(*index - 1);
    }
    assign(m_focusedInterpretationValueIndex, index, &PanelModel::focusedInterpretationValueIndexChanged);
    return true;
}

bool PanelModel::copyFocusedInterpretationValue()
{
    const std::optional<ClipboardItem> item = focusedItem();
    const QList<InterpretationValue> values = focusedInterpretationValues();
    // The index can exceed the values when the reading has changed since focus was set.
    if (!item || !m_focusedInterpretationValueIndex || *m_focusedInterpretationValueIndex >= values.size())
        return false;
    copyInterpretationValue(values.at(*m_focusedInterpretationValueIndex), *item);
    return true;
}

// The item's kind, the modifier flag and the always-plain-text preference together decide
// plain-text pasting.
bool PanelModel::plainTextRule(const ClipboardItem &item, bool flag) const
{
    return shouldUsePlainTextPaste(item.kind, flag, m_preferences().alwaysPlainText);
}

// A request with no replacement text, no transform and automatic URL cleaning. Callers then set
// the field they need.
PasteRequest PanelModel::request(const ClipboardItem &item, bool plainTextOnly, PasteMode mode) const
{
    return PasteRequest{item.id(), plainTextOnly, mode, std::nullopt, std::nullopt, URLCleaningMode::automatic};
}

void PanelModel::prepareFocusedPaste()
{
    if (!m_preparePaste)
        return;
    // Outside observing, the preparer is told there is nothing to prepare.
    const std::optional<ClipboardItem> item = m_observing ? focusedItem() : std::nullopt;
    // What Return on the card does, without the plain-text modifier: a
    // focused value is pasted instead.
    if (!item || m_focusedInterpretationValueIndex) {
        m_preparePaste(std::nullopt);
        return;
    }
    m_preparePaste(request(*item, plainTextRule(*item, false), m_preferences().pasteMode));
}

// A focused value takes precedence: its text is pasted instead of the card.
void PanelModel::selectFocused(bool plainText)
{
    const std::optional<ClipboardItem> item = focusedItem();
    if (!item)
        return;
    const QList<InterpretationValue> values = focusedInterpretationValues();
    if (m_focusedInterpretationValueIndex && *m_focusedInterpretationValueIndex < values.size())
        return pasteInterpretationValue(values.at(*m_focusedInterpretationValueIndex), *item);
    teardown();
    carryOut(request(*item, plainTextRule(*item, plainText), m_preferences().pasteMode), true);
}

void PanelModel::selectByNumber(int number, bool plainText)
{
    // number is 1-based: 3 picks m_visibleItems[2]. Anything outside 1 to the number of cards is
    // ignored.
    if (number < 1 || number > m_visibleItems.size())
        return;
    const ClipboardItem item = m_visibleItems.at(number - 1);
    teardown();
    carryOut(request(item, plainTextRule(item, plainText), m_preferences().pasteMode), true);
}

void PanelModel::select(const ClipboardItem &item)
{
    teardown();
    carryOut(request(item, plainTextRule(item, m_isPlainTextModifierDown()), m_preferences().pasteMode), true);
}

void PanelModel::selectPlainText(const ClipboardItem &item)
{
    teardown();
    carryOut(request(item, true, m_preferences().pasteMode), true);
}

void PanelModel::selectTransformed(const ClipboardItem &item, TextTransform transform)
{
    teardown();
    PasteRequest transformed = request(item, true, m_preferences().pasteMode);
    transformed.transform = transform;
    carryOut(transformed, true);
}

void PanelModel::selectURL(const ClipboardItem &item, URLCleaningMode cleaning)
{
    teardown();
    PasteRequest link = request(item, plainTextRule(item, m_isPlainTextModifierDown()), m_preferences().pasteMode);
    link.urlCleaning = cleaning;
    carryOut(link, true);
}

void PanelModel::pasteInterpretationValue(const InterpretationValue &value, const ClipboardItem &item)
{
    teardown();
    PasteRequest pasted = request(item, true, m_preferences().pasteMode);
    pasted.replacementText = value.display;
    carryOut(pasted, true);
}

// reportsCopyOnly is false, so a copy-only outcome raises no onCopyOnly notice.
void PanelModel::copyOriginal(const ClipboardItem &item)
{
    teardown();
    carryOut(request(item, false, PasteMode::copyOnly), false);
}

void PanelModel::copyInterpretationValue(const InterpretationValue &value, const ClipboardItem &item)
{
    teardown();
    PasteRequest copied = request(item, true, PasteMode::copyOnly);
    copied.replacementText = value.display;
    carryOut(copied, false);
}

void PanelModel::carryOut(const PasteRequest &request, bool reportsCopyOnly)
{
    // Never inside the key or click handler: the paste starts from the event
    // loop. An earlier pick's task is not cancelled; both run.
    QMetaObject::invokeMethod(
        this,
        [this, request, reportsCopyOnly] {
            QFuture<PasteOutcome> paste;
            try {
                // A throw from m_performPaste becomes a failed outcome, so the panel still closes
                // below.
                paste = m_performPaste(request);
            } catch (...) {
                paste = QtFuture::makeReadyFuture(PasteOutcome::failed());
            }
            continueOn(this, paste, [this, reportsCopyOnly](const QFuture<PasteOutcome> &done) {
                const PasteOutcome outcome = finishedOutcome(done);
                // The panel closes after every outcome. Only a copy-only outcome on a request that
                // reports it also calls onCopyOnly with its reason.
                onCloseHandler();
                if (reportsCopyOnly && outcome.kind() == PasteOutcome::Kind::copiedOnly)
                    onCopyOnly(outcome.reason());
            });
        },
        Qt::QueuedConnection);
}

// Releasing Option removes any filter. Holding it filters by the app already filtered, so toggling
// inverted keeps the same app; with no filter, it filters by the focused card's app. With neither,
// nothing happens.
void PanelModel::setSourceAppFilter(bool optionDown, bool inverted)
{
    const std::optional<ClipboardItem> focused = focusedItem();
    const std::optional<ItemID> noted = focused ? std::optional(focused->id()) : std::nullopt;
    if (!optionDown) {
        if (m_sourceFilter) {
            assign(m_sourceFilter, std::optional<SourceFilter>(), &PanelModel::sourceFilterChanged);
            reload(noted);
        }
        return;
    }
    std::optional<QString> application;
    if (m_sourceFilter)
        application = m_sourceFilter->sourceBundleID;
    else if (focused)
        application = focused->sourceBundleID;
    else
        return;
    const SourceFilter filter{application, inverted};
    if (m_sourceFilter == filter)
        return;
    // Focus is cleared when the focused card would be filtered out, rather than left on a hidden
    // card.
    if (focused && !filter.keeps(*focused)) {
        assign(m_focusedIndex, std::optional<qsizetype>(), &PanelModel::focusedIndexChanged);
        assign(m_focusedInterpretationValueIndex, std::optional<qsizetype>(),
               &PanelModel::focusedInterpretationValueIndexChanged);
    }
    assign(m_sourceFilter, std::optional(filter), &PanelModel::sourceFilterChanged);
    reload(noted);
}

// The dragged id stays until finishImageConversion resets it. A source filter is dropped, with a
// reload given the dragged item's id.
void PanelModel::beginDraggingItem(const ItemID &item)
{
    m_draggedItemID = item;
    if (m_sourceFilter) {
        assign(m_sourceFilter, std::optional<SourceFilter>(), &PanelModel::sourceFilterChanged);
        reload(item);
    }
}

} // namespace quorin
