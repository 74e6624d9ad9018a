/*
 * Keeps the conversion-details state. Each setter compares the new value with the stored one
 * before it stores it and signals. moveSelection() goes through setSelectedValueIndex(), so an
 * arrow move emits selectedValueIndexChanged() first and selectionMoved() after it.
 */
#include "PanelFeature/ConversionDetail/ConversionDetailModel.h"

#include <algorithm>

namespace quorin {

void ConversionDetailModel::setPresentation(std::optional<ConversionDetailPresentation> presentation)
{
    if (m_presentation == presentation)
        return;
    m_presentation = std::move(presentation);
    Q_EMIT presentationChanged();
}

void ConversionDetailModel::setMapSnapshot(std::optional<QByteArray> snapshot)
{
    if (m_mapSnapshot == snapshot)
        return;
    m_mapSnapshot = std::move(snapshot);
    Q_EMIT mapSnapshotChanged();
}

void ConversionDetailModel::setSelectedValueIndex(std::optional<qsizetype> index)
{
    if (m_selectedValueIndex == index)
        return;
    m_selectedValueIndex = index;
    Q_EMIT selectedValueIndexChanged();
}

std::optional<InterpretationValue> ConversionDetailModel::selectedValue() const
{
    if (!m_presentation || !m_selectedValueIndex)
        return std::nullopt;
    const qsizetype index = *m_selectedValueIndex;
    // setPresentation() leaves the index alone, so a stored index can point past the values of a
    // newer presentation that has fewer of them.
    if (index < 0 || index >= m_presentation->values.size())
        return std::nullopt;
    return m_presentation->values.at(index);
}

void ConversionDetailModel::moveSelection(int delta)
{
    if (!m_presentation || m_presentation->values.isEmpty())
        return;
    // 64-bit arithmetic: no int delta overflows it.
    const qint64 start = m_selectedValueIndex.value_or(0);
    // Example: with 5 values, index 3 and delta 10, the sum is 13 and is clamped to 4. With no
    // index and delta -1, the sum is -1 and is clamped to 0.
    const qsizetype target = qsizetype(std::clamp<qint64>(start + qint64(delta), 0, m_presentation->values.size() - 1));
    // A move that clamps back to the current row, such as Down on the last one, emits neither
    // signal.
    if (m_selectedValueIndex == target)
        return;
    setSelectedValueIndex(target);
    Q_EMIT selectionMoved();
}

} // namespace quorin
