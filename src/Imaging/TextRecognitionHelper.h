#pragma once

#include <QtGlobal>

namespace quorin {

// quorin-ocr, the program in which Quorin recognises the text of an image:
// one process per image, so that the recognition can be ended at any moment
// (the process is killed), and a fault in the engine ends the helper, not
// Quorin. It is installed beside the `quorin` executable.
//
// The helper reads the encoded image on its standard input until end of file,
// recognises it (TextRecognizer) and writes the text, UTF-8, on its standard
// output: nothing for an image without text or bytes that are no image. Its
// exit status tells how it went.
namespace TextRecognitionHelper {

inline constexpr char programName[] = "quorin-ocr";

// Given "--parent <pid>", the helper ends when the thread that started it
// ends, and at once when its parent is not that process any more.
inline constexpr char parentOption[] = "--parent";

// The most text the helper may write back, in bytes: far more than the
// densest page a 128-megapixel image can hold.
inline constexpr qsizetype maxTextBytes = qsizetype(16) << 20;

// The helper's exit status.
enum Status : int {
    done = 0,        // the output is the text (empty: none)
    failed = 1,      // the input could not be read or the text not written; a wrong command line
    unavailable = 3, // the engine cannot start here (no English language data)
};

// Serves one recognition: reads the image from `input` until end of file and
// writes its text to `output`. Returns the exit status.
int serve(int input, int output);

} // namespace TextRecognitionHelper

} // namespace quorin
