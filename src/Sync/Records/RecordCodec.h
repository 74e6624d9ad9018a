#pragma once

#include "Sync/Records/SyncRecord.h"

#include <QByteArray>
#include <QByteArrayView>

namespace quorin::RecordCodec {

// The largest body the decoder reads.
inline constexpr qsizetype maximumBodySize = 4 * 1024 * 1024;
// The largest body a computer sends: the rest is room for the sealing that
// the encrypted store wraps around it, which must stay readable too.
inline constexpr qsizetype maximumSentBodySize = maximumBodySize - 4096;

// The record's fields as a versioned CBOR map: the encoding version, the
// values (column values, digests and times) and the asset references. The
// record's identity and change tag are not part of the body.
QByteArray encodeBody(const SyncRecord &record);

// `identity` (type, name, parent, change tag) with the fields of `body`.
// Records come from other machines: a body over maximumBodySize, one that is
// not this format (another version, a key or value of another kind, nesting
// deeper than the format, bytes after its end) throws DecodingError, and no
// partial record is ever returned.
SyncRecord decode(SyncRecord identity, QByteArrayView body);

// A server copy's body as this computer keeps it (RecordMetadata's known
// body): the format above, but with each time's key, the same long text in
// every record, kept as a byte string of what follows the column times'
// prefix (empty for the record's time), and a value that is the record's
// own key or its parent's, which its name and parent name hold already, as
// a mark of one byte. Never sent. decodeKept reads it, given the record's
// name and parent name, and a body in the format above as well.
QByteArray encodeKeptBody(const SyncRecord &record);
SyncRecord decodeKept(SyncRecord identity, QByteArrayView body);

} // namespace quorin::RecordCodec
