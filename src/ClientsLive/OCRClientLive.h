#pragma once

#include "Clients/OCRClient.h"

#include <QString>

namespace quorin {

// Text recognition in the helper program `helper` (quorin-ocr, see
// Imaging/TextRecognitionHelper.h), started for each image. A cancelled token
// kills the helper at once, whatever it is doing; nothing is returned then.
// Copies share one state; calls from several threads run side by side. The
// text's lines are joined by single line feeds; nothing for an image without
// text or bytes that are no image. A helper that cannot be started, crashes,
// fails, or writes back too much or what is not UTF-8 gives nothing and a
// warning; once it reports that its engine cannot start, no more helpers are
// started.
OCRClient liveOCRClient(const QString &helper);

// The helper installed beside the running executable. Needs the application
// object.
QString installedTextRecognitionHelper();

} // namespace quorin
