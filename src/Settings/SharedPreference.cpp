/*
 * Writes an encoded preference value to the file. When encoding yielded nothing, it refuses and
 * logs a warning. An invalid variant passes through and removes the key.
 */
#include "Settings/SharedPreference.h"

#include "Core/Logging.h"

namespace quorin {

bool storePreference(SettingsFile &file, const QString &key, const std::optional<QVariant> &encoded)
{
    if (!encoded) {
        qCWarning(lcSettings).noquote() << "Refused a value for" << key << "that cannot be stored";
        return false;
    }
    file.write(key, *encoded);
    return true;
}

} // namespace quorin
