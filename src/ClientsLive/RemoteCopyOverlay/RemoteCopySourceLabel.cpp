#include "ClientsLive/RemoteCopyOverlay/RemoteCopySourceLabel.h"

namespace quorin {

QString remoteCopySourceLabel(const std::optional<QString> &applicationID, const DesktopEntries &entries,
                              const QLocale &locale)
{
    if (!applicationID || applicationID->isEmpty())
        return QStringLiteral("From another device");
    const QString from = QStringLiteral("From ");
    if (const std::optional<DesktopEntry> entry = entries.entry(*applicationID)) {
        if (const std::optional<QString> name = entry->localizedName(locale))
            return from + *name;
        // localizedName() answers nothing for an empty name as for a missing
        // one: an entry that has a Name= key gives its (empty) name.
        if (!entry->names.isEmpty())
            return from;
    }
    return from + *applicationID;
}

} // namespace quorin
