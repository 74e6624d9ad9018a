/*
 * Lays out a 46-point brand-gradient tile beside a semibold title and a secondary caption with the
 * version and build. A trailing stretch keeps both at the left edge.
 */
#include "SettingsFeature/BrandHeader.h"

#include "Core/AppIdentity.h"
#include "SettingsFeature/AccentTile.h"
#include "SettingsFeature/SettingRow.h"
#include "SettingsFeature/SettingsBranding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorin {

BrandHeader::BrandHeader(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The gap is 14 less the tile's 3-point shadow margin, so the visible distance between the
    // tile's square and the text is 14.
    layout->setSpacing(14 - 3);
    layout->addWidget(new AccentTile(QStringLiteral("doc.on.clipboard.fill"), TileFill::brandGradient(), 46, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = new QLabel(QStringLiteral("Quorin Settings"), this);
    QFont font = TextStyle::title2();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    texts->addWidget(title);
    m_version = new QLabel(versionText(AppIdentity::version(), AppIdentity::build()), this);
    m_version->setFont(TextStyle::caption());
    makeSecondary(m_version);
    texts->addWidget(m_version);
    layout->addLayout(texts);
    layout->addStretch(1);
}

} // namespace quorin
