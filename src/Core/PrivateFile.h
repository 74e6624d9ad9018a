#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quorin {

class PrivateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `data` to `path` (absolute) so that nobody ever sees a partial file:
// the bytes go to a new temporary file beside it, created exclusively with
// mode 0600, which then replaces `path` by a rename. A symbolic link at
// `path` is replaced, never followed. Throws PrivateFileError with the reason
// (the temporary file is removed); the folder must exist.
void writePrivateFileAtomically(const QString &path, const QByteArray &data);

} // namespace quorin
