#include "Clients/StoredShortcut.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace quorin {

QString StoredShortcut::toJson() const
{
    const QJsonObject object{{QStringLiteral("carbonKeyCode"), carbonKeyCode},
                             {QStringLiteral("carbonModifiers"), carbonModifiers}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<StoredShortcut> StoredShortcut::fromJson(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto integer = [&object](const char *key) -> std::optional<int> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        if (number != std::floor(number) || number < -2147483648.0 || number > 2147483647.0)
            return std::nullopt;
        return int(number);
    };
    const auto keyCode = integer("carbonKeyCode");
    const auto modifiers = integer("carbonModifiers");
    if (!keyCode || !modifiers)
        return std::nullopt;
    return StoredShortcut{*keyCode, *modifiers};
}

QDebug operator<<(QDebug debug, const StoredShortcut &shortcut)
{
    const QDebugStateSaver saver(debug);
    return debug.noquote() << shortcut.toJson();
}

} // namespace quorin
