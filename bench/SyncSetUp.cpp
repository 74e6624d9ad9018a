// Sets sync up on one computer for the measuring scripts (run by hand, never
// in CI), as the Sync pane leaves it once the user switched it on:
//
//   sync-set-up ADDRESS [KEY FILE]
//
// In the data and configuration folders the environment names
// ($XDG_DATA_HOME, $XDG_CONFIG_HOME, as Quorin finds them): the sync server's
// ADDRESS in the preferences, sync switched on, and the sync key, derived
// from a passphrase of the benchmark's or, given another computer's KEY FILE,
// that computer's key (as the same passphrase typed there gives). The
// server's password belongs in the computer's ~/.pgpass. Prints the key
// file's path.

#include "Settings/SettingsStore.h"
#include "Sync/Sealing/SyncKeyFile.h"
#include "Sync/Stores/SyncServerAddress.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quorin;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: sync-set-up ADDRESS [KEY FILE]\n");
        return 2;
    }
    const QString &address = arguments[1];
    const SyncServerCheck check = checkSyncServerAddress(address);
    if (!check.accepted()) {
        std::fprintf(stderr, "%s\n", qPrintable(check.refusal));
        return 2;
    }
    const std::optional<RecordKey> key =
        arguments.size() == 3 ? SyncKeyFile(arguments[2]).read()
                              : RecordKey::derive(QStringLiteral("bench passphrase"), RecordKey::randomSalt(),
                                                  PassphraseLimits::moderate());
    if (!key) {
        std::fprintf(stderr, "%s holds no sync key\n", qPrintable(arguments[2]));
        return 1;
    }
    const SyncKeyFile file = SyncKeyFile::standard();
    file.write(*key);
    const SettingsStore settings = SettingsStore::openStandard();
    settings.setSyncServerURI(address);
    settings.setICloudSyncEnabled(true);
    std::printf("%s\n", qPrintable(file.path()));
    return 0;
}
