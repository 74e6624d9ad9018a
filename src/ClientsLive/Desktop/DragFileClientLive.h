#pragma once

#include "Clients/DragFileClient.h"

namespace quorin {

// Drag files: each request gets a new folder, named by a fresh upper-case
// UUID, in the private temporary folder "QuorinDrag"
// (AppPaths::privateTemporaryFolder), holding one file named by
// dragFileName() and written atomically with mode 0600. Throws DragFileError:
// couldNotCreateDirectory when either folder cannot be made, couldNotWriteFile
// when the file cannot be written (the empty folder stays). Nothing is ever
// removed. Blocking, any thread.
DragFileClient liveDragFileClient();

} // namespace quorin
