#pragma once

#include "PanelFeature/ConversionDetail/ConversionDetailPresentation.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <optional>

namespace quorin {

// What the conversion-details window shows and acts on. The panel fills it
// each time the window is shown; closing the window leaves it as it is. A
// change signal is emitted only when a write really changes the value. The
// four actions are plain callables that start as no-ops. GUI thread.
class ConversionDetailModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<ConversionDetailPresentation> &presentation() const { return m_presentation; }
    void setPresentation(std::optional<ConversionDetailPresentation> presentation);
    // The encoded map picture of a map reading.
    const std::optional<QByteArray> &mapSnapshot() const { return m_mapSnapshot; }
    void setMapSnapshot(std::optional<QByteArray> snapshot);
    // An index into the presentation's values.
    std::optional<qsizetype> selectedValueIndex() const { return m_selectedValueIndex; }
    void setSelectedValueIndex(std::optional<qsizetype> index);

    // The value at the selected index; nothing without a presentation or an
    // index, or for an index outside the values.
    std::optional<InterpretationValue> selectedValue() const;
    // Moves the selection by `delta` (any int), from the first row when none
    // is selected, clamped to the values; nothing without values. Emits
    // selectionMoved() besides the change signal when the index changed.
    void moveSelection(int delta);

    std::function<void()> copyOriginalAction = [] {};
    std::function<void()> pasteOriginalAction = [] {};
    std::function<void(const InterpretationValue &value)> copyValueAction = [](const InterpretationValue &) {};
    std::function<void(const InterpretationValue &value)> pasteValueAction = [](const InterpretationValue &) {};

Q_SIGNALS:
    void presentationChanged();
    void mapSnapshotChanged();
    void selectedValueIndexChanged();
    // The selection was moved by moveSelection() (the window's arrow keys):
    // the view scrolls to it. Not emitted for other writes of the index.
    void selectionMoved();

private:
    std::optional<ConversionDetailPresentation> m_presentation;
    std::optional<QByteArray> m_mapSnapshot;
    std::optional<qsizetype> m_selectedValueIndex;
};

} // namespace quorin
