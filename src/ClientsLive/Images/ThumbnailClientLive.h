#pragma once

#include "Clients/ThumbnailClient.h"

#include <QString>

namespace quorin {

// Thumbnails (Imaging/ImageThumbnail: JPEG, upright, the longer side at most
// the given size) made in the image helper `helper` (quorin-ocr, see
// Imaging/TextRecognitionHelper.h), a process of their own started with the
// first image and kept for the next ones: the decoded picture, often many
// times the size of its encoded bytes, never takes Quorin's memory. Copies
// share one helper and take turns. Nothing for bytes that are not a decodable
// image, a size below 1, or a helper that cannot be started or fails (with a
// warning); the next image then starts a new one. Blocking.
ThumbnailClient liveThumbnailClient(const QString &helper);

} // namespace quorin
