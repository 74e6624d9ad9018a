#pragma once

namespace quorin {

// Gives the pages of freed heap blocks back to the system. The C library
// keeps what many small blocks took otherwise: hundreds of megabytes after a
// paste of a long file list. Takes a few milliseconds over a large heap: call
// it on a worker, after such work.
void returnFreedMemory();

} // namespace quorin
