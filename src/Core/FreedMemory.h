#pragma once

namespace quorin {

// Work that freed at least this many blocks (a list of ten thousand files
// and more) leaves enough behind in the C library's heaps to give back with
// returnFreedMemory().
inline constexpr long long manyFreedBlocks = 10000;

// Gives the pages of freed heap blocks back to the system. The C library
// keeps what many small blocks took otherwise: hundreds of megabytes after a
// paste of a long file list. It walks every heap of the program, holding each
// while it does: over a large, fragmented heap that takes tens of
// milliseconds, in which the other threads' allocations from that heap (the
// GUI thread's among them) wait. Call it on a worker, after such work, at a
// moment when nothing is animated.
void returnFreedMemory();

// Large blocks (an image's bytes, a long list) each get pages of their own,
// which go back to the system as soon as the block is freed. Without this
// the C library soon serves blocks of up to 32 MiB from its heaps, and a
// worker thread's heap keeps what such a block took after it is freed. Call
// it once, first thing in main().
void returnLargeBlocksWhenFreed();

// Gives the whole pages among the `size` bytes at `from` back to the
// system, which reads them as zeros after: for bytes of a large block that
// were copied elsewhere and are never read again, so that the block does not
// hold them until it is freed (a long list's part, joined to the list piece
// by piece, does not take its room twice meanwhile).
void givePagesBack(char *from, long long size);

} // namespace quorin
