#pragma once

namespace quorin::TextRecognitionHelper {

// The helper's side of the protocol in Imaging/TextRecognitionHelper.h:
// serves requests from `input`, replying to `output`, until `input` ends.
// Returns the exit status. The recognition engine (Tesseract) is linked only
// into quorin-ocr, which runs this. Thumbnails need no engine: a helper whose
// engine cannot start still makes them.
int serve(int input, int output);

} // namespace quorin::TextRecognitionHelper
