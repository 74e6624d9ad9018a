#pragma once

#include <QString>

#include <stdexcept>

namespace quorin {

class PrivateFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes sure `path` (absolute) is a folder only the current user can enter:
// missing folders, parents included, are created with mode 0700; an existing
// folder must be a real directory (not a symbolic link) owned by the current
// user, and its mode is narrowed to 0700 when wider. Throws PrivateFolderError
// with the reason otherwise.
void ensurePrivateFolder(const QString &path);

} // namespace quorin
