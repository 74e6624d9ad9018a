#pragma once

#include <QString>

namespace quorin::AppPaths {

// $XDG_DATA_HOME/Quorin (default ~/.local/share/Quorin): the history database,
// favicons and link images. Only the path; callers create it privately.
QString dataFolder();
// $XDG_CACHE_HOME/Quorin.
QString cacheFolder();
// $XDG_CONFIG_HOME/Quorin: the preferences file.
QString configFolder();

// The private per-user base for temporary folders: $XDG_RUNTIME_DIR/Quorin when
// the runtime folder is set, else a folder "Quorin-<uid>" in the temporary
// directory. Created (0700, owner checked, no symbolic links) on every call.
// Throws PrivateFolderError when it cannot be made private.
QString privateTemporaryBase();

// A named private folder ("QuorinDrag", ...) under privateTemporaryBase(),
// created and checked the same way.
QString privateTemporaryFolder(const QString &name);

} // namespace quorin::AppPaths
