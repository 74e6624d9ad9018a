#pragma once

#include "Clients/OCRClient.h"

namespace quorin {

// Text recognition with one Tesseract engine (TextRecognizer), shared by every
// copy of the returned client and used by one caller at a time: calls from
// several threads wait for each other. Meant to be called from one worker,
// the image-enrichment queue's; the model loads on the first call. Images are
// decoded by ImageDecoder (first frame only). The text's lines are joined by
// single line feeds; nothing for an image without text or bytes that are no
// image, or once the caller's token is cancelled: the recognition under way
// then ends at its next word.
OCRClient liveOCRClient();

} // namespace quorin
