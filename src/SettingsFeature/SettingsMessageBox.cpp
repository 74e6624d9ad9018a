#include "SettingsFeature/SettingsMessageBox.h"

#include "SettingsFeature/SettingsBranding.h"
#include "SymbolIcons/BrandTile.h"
#include "SymbolIcons/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin {

namespace {

constexpr int iconSize = 48;
constexpr int boxWidth = 440;

// A question that destroys something shows the theme's warning sign in the
// accent orange; a notice shows the application's own icon.
QPixmap dialogIcon(SettingsMessageBox::Kind kind, const QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    if (kind == SettingsMessageBox::Kind::warning) {
        const QPixmap sign = SymbolIcons::pixmap(u"exclamationmark.triangle.fill", iconSize, Accent::orange(), ratio);
        if (!sign.isNull())
            return sign;
    }
    return applicationIcon().pixmap(QSize(iconSize, iconSize), ratio);
}

} // namespace

SettingsMessageBox::SettingsMessageBox(Kind kind, const QString &title, const QString &message,
                                       const QString &destructive, const QString &dismiss, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(title);
    setModal(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(dialogIcon(kind, this));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    auto *headline = new QLabel(title, this);
    headline->setObjectName(QStringLiteral("title"));
    headline->setFont(TextStyle::headline());
    headline->setWordWrap(true);
    column->addWidget(headline);
    auto *text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("message"));
    text->setFont(TextStyle::body());
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (!destructive.isEmpty()) {
        m_destructive = new QPushButton(destructive, this);
        m_destructive->setAutoDefault(false);
        QPalette palette = m_destructive->palette();
        palette.setColor(QPalette::ButtonText, Accent::red());
        m_destructive->setPalette(palette);
        connect(m_destructive, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(m_destructive);
    }
    m_dismiss = new QPushButton(dismiss, this);
    m_dismiss->setDefault(true);
    connect(m_dismiss, &QPushButton::clicked, this, destructive.isEmpty() ? &QDialog::accept : &QDialog::reject);
    buttons->addWidget(m_dismiss);
    column->addLayout(buttons);
    layout->addLayout(column, 1);

    // Fixed: wide enough for the title, and nothing to maximise.
    setFixedWidth(boxWidth);
    setFixedHeight(layout->hasHeightForWidth() ? layout->heightForWidth(boxWidth) : sizeHint().height());
}

} // namespace quorin
