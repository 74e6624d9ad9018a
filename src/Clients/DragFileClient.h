#pragma once

#include "Clients/DragFileError.h"
#include "Clients/DragFileRequest.h"

#include <QUrl>

#include <functional>

namespace quorin {

// Temporary files for dragging items out of the panel.
struct DragFileClient {
    // Writes the request's data into a new file in a private temporary
    // folder (made when needed), named from the suggested name and the type,
    // and returns its file URL; throws DragFileError. Any thread.
    std::function<QUrl(const DragFileRequest &request)> temporaryFile;
};

struct DragFileClientKey {
    using Value = DragFileClient;
    static constexpr const char *name = "dragFileClient";
    // Reports each call and answers the URL of "/dev/null" without failing.
    static DragFileClient testValue();
};

} // namespace quorin
