/*
 * Builds the details page from a clipboard item and its interpretation. The actionable values are
 * taken once, so the list and its count always agree.
 */
#include "PanelFeature/ConversionDetail/ConversionDetailPresentation.h"

#include "Domain/Interpretation/InterpretationTitle.h"

namespace quorin {

ConversionDetailPresentation ConversionDetailPresentation::make(const ClipboardItem &item,
                                                                const Interpretation &interpretation)
{
    // Copied once here, so the values list and the count text below read the same snapshot.
    const QList<InterpretationValue> values = interpretation.actionableValues();
    // The original text falls back through textContent, preview and title, each used only when the
    // one before it is absent. A present but empty text stops the fallback.
    return ConversionDetailPresentation{
        .title = interpretationTitle(interpretation.sourceFormat) + QStringLiteral(" Details"),
        .sourceDescription = QStringLiteral("Interpreted from ") + contentKindLabel(item.kind),
        .originalText = item.textContent.value_or(item.preview.value_or(item.title.value_or(QString()))),
        .headline = interpretation.headline,
        .kind = interpretation.kind,
        .values = values,
        .resultCountText = QString::number(values.size())
                           + (values.size() == 1 ? QStringLiteral(" result") : QStringLiteral(" results")),
        .notice = interpretation.notice,
    };
}

} // namespace quorin
