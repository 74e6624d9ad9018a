#pragma once

#include "Domain/ContentKind.h"
#include "Domain/PasteboardPayload.h"
#include "Domain/RawRepresentation.h"

#include <QList>

#include <optional>

namespace quorin {

struct ClassifiedContent;

// What pasting these stored representations writes to the clipboard: never
// the stored thumbnail; with `plainTextOnly` only plain text and file URLs;
// for an image item only its image representations; otherwise everything, in
// the given order. May be empty (there is no fallback).
PasteboardPayload pastePayload(const QList<RawRepresentation> &representations, bool plainTextOnly,
                               std::optional<ContentKind> kind);
// Whether pastePayload keeps a representation of type `uti`.
bool pastePayloadKeeps(const QString &uti, bool plainTextOnly, std::optional<ContentKind> kind);

// Whether a paste is reduced to plain text: always when asked for; with
// automatic plain text on, for text, rich text, links and colours.
bool shouldUsePlainTextPaste(ContentKind kind, bool explicitlyRequested, bool automaticallyEnabled);

// What the clipboard should hold instead of `content`, just copied: its plain
// text alone when formatting is removed, a link without its tracking
// parameters when cleaning is on. Nothing when the clipboard is to stay
// untouched (nothing would change, or nothing would be left).
std::optional<PasteboardPayload> systemClipboardPayload(const ClassifiedContent &content, bool removingFormatting,
                                                        bool cleaningTrackingParameters);

} // namespace quorin
