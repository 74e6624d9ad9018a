#pragma once

#include "Clients/ThumbnailClient.h"
#include "Core/Clock.h"

#include <QString>

#include <chrono>
#include <memory>

namespace quorin {

// Thumbnails (Imaging/ImageThumbnail: JPEG, upright, the longer side at most
// the given size) made in the image helper `helper` (quorin-ocr, see
// Imaging/TextRecognitionHelper.h), a process of their own started with the
// first image and kept for the next ones: the decoded picture, often many
// times the size of its encoded bytes, never takes Quorin's memory. Copies
// share one helper and take turns. A cancelled token kills the helper at
// once. Nothing for bytes that are not a decodable image, a size below 1, a
// cancelled token, or (with a warning) a helper that cannot be started,
// fails, writes anything but a JPEG within the size asked for, or has not
// replied within thumbnailTimeLimit on `clock` (a decoder caught in a loop, a
// stopped process); the next image then starts a new one. Blocking.
ThumbnailClient liveThumbnailClient(const QString &helper, std::shared_ptr<Clock> clock);

// Far longer than the largest image takes.
inline constexpr std::chrono::seconds thumbnailTimeLimit{60};

} // namespace quorin
