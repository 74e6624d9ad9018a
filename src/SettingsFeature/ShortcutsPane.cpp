/*
 * Builds the Shortcuts tab from three cards and keeps its warnings and its footer in step with the
 * stores. The global card pairs each shortcut name from the model with a recorder and a red line.
 * updateTaken shows that line only while the hotkey client reports the name as taken, and the
 * client's takenChanged subscription, kept in m_takenChanged, runs it again on each change. The
 * two modifier pickers are bound to their settings, and the quick-paste footer is rewritten
 * whenever its modifier changes.
 */
#include "SettingsFeature/ShortcutsPane.h"

#include "SettingsFeature/PreferenceBindings.h"
#include "SettingsFeature/RowDivider.h"
#include "SettingsFeature/SettingRow.h"
#include "SettingsFeature/SettingsBranding.h"
#include "SettingsFeature/SettingsCard.h"
#include "SettingsFeature/SettingsModel.h"
#include "SettingsFeature/ShortcutRecorder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorin {

QString quickPasteFooter(QuickPasteModifier modifier)
{
    return QStringLiteral("Hold %1 + 1…9 to paste a card by number.").arg(symbol(modifier));
}

ShortcutsPane::ShortcutsPane(const SettingsPaneContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    const SettingsStore &settings = context.model->settings();
    const ShortcutNames &names = context.model->shortcutNames();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto *global = new SettingsCard(QStringLiteral("Global Shortcuts"),
                                    QStringLiteral("These hotkeys work anywhere on the desktop."), this);
    struct Row {
        const char *symbol;
        TileFill tile;
        const char *title;
        const char *description;
        QString name;
    };
    // The order of these rows fixes the recorder and taken-line indices, and updateTaken lists the
    // names in the same order.
    const std::array<Row, 3> rows{{
        {"rectangle.stack.fill", TileFill::brandGradient(), "Activate Quorin", "Open the clipboard panel.",
         names.activatePanel},
        {"arrow.right", TileFill::of(Accent::teal()), "Next Pinboard", "Jump to the pinboard on the right.",
         names.nextPinboard},
        {"arrow.left", TileFill::of(Accent::teal()), "Previous Pinboard", "Jump to the pinboard on the left.",
         names.previousPinboard},
    }};
    for (size_t index = 0; index < rows.size(); ++index) {
        const Row &row = rows[index];
        // Dividers go between rows, never above the first one.
        if (index > 0)
            global->addRow(new RowDivider);
        m_recorders[index] = new ShortcutRecorder(row.name, context.hotkeys);
        global->addRow(new SettingRow(QString::fromLatin1(row.symbol), row.tile, QString::fromLatin1(row.title),
                                      QString::fromLatin1(row.description), m_recorders[index], global));
        // Each warning is its own card row, directly under its recorder's row.
        auto *taken = new QLabel(QStringLiteral("Another application is using this shortcut."), global);
        taken->setFont(TextStyle::caption());
        QPalette palette = taken->palette();
        palette.setColor(QPalette::WindowText, Accent::red());
        taken->setPalette(palette);
        taken->setContentsMargins(54, 0, 14, 8);
        global->addRow(taken);
        m_taken[index] = taken;
    }
    layout->addWidget(global);

    // The footer starts from the current modifier, and the observer below keeps it current.
    m_quickPasteCard =
        new SettingsCard(QStringLiteral("Quick Paste"), quickPasteFooter(settings.quickPasteModifier().get()), this);
    m_quickPaste = boundPicker<QuickPasteModifier>(settings.quickPasteModifier(), &symbol);
    m_quickPasteCard->addRow(new SettingRow(
        QStringLiteral("command"), TileFill::of(Accent::indigo()), QStringLiteral("Quick Paste Modifier"),
        QStringLiteral("Held together with a number key."), m_quickPaste, m_quickPasteCard));
    // Each change of the quick-paste modifier rewrites the footer text.
    settings.quickPasteModifier().observe(
        this, [this](QuickPasteModifier modifier) { m_quickPasteCard->setFooter(quickPasteFooter(modifier)); });
    layout->addWidget(m_quickPasteCard);

    auto *plainText = new SettingsCard(QStringLiteral("Plain Text Mode"), std::nullopt, this);
    m_plainText = boundPicker<PlainTextModifier>(settings.plainTextModifier(), &symbol);
    plainText->addRow(new SettingRow(QStringLiteral("textformat"), TileFill::of(Accent::purple()),
                                     QStringLiteral("Plain Text Modifier"),
                                     QStringLiteral("Hold on selection to drop formatting."), m_plainText, plainText));
    layout->addWidget(plainText);

    // The subscription is held in m_takenChanged. updateTaken also runs once now, so that the
    // lines match the client's state at construction.
    m_takenChanged = context.hotkeys.takenChanged([this] { updateTaken(); });
    updateTaken();
}

void ShortcutsPane::updateTaken()
{
    const ShortcutNames &names = m_context.model->shortcutNames();
    // The names are in the constructor's row order, so byRow[i] names the shortcut of recorder i.
    const std::array<QString, 3> byRow{names.activatePanel, names.nextPinboard, names.previousPinboard};
    for (size_t index = 0; index < byRow.size(); ++index)
        m_taken[index]->setVisible(m_context.hotkeys.isTaken(byRow[index]));
}

} // namespace quorin
