#pragma once

#include "Clients/OCRClient.h"

#include <QString>

namespace quorin {

// Text recognition in the helper program `helper` (quorin-ocr, see
// Imaging/TextRecognitionHelper.h), started with the first image and kept
// running for the next ones. Copies share one helper and take turns; a caller
// whose token is cancelled stops waiting for its turn. A cancelled token kills
// the helper at once, whatever it is doing; nothing is returned then, and the
// next image starts a new helper. The text's lines are joined by single line
// feeds; nothing for an image without text or bytes that are no image. A
// helper that cannot be started, crashes, fails, or writes a malformed reply,
// too much text or text that is not UTF-8 gives nothing and a warning, and is
// replaced for the next image; once it reports that its engine cannot start,
// no more helpers are started. The last copy's end kills and reaps the helper.
OCRClient liveOCRClient(const QString &helper);

// The helper installed beside the running executable. Needs the application
// object.
QString installedTextRecognitionHelper();

} // namespace quorin
