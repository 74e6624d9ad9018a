// quorin-ocr: recognises the text of images for Quorin (see
// Imaging/TextRecognitionHelper.h): requests on standard input, replies on
// standard output, until the input ends.

#include "Imaging/TextRecognitionHelper.h"
#include "OCRHelper/TextRecognitionServer.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

using namespace quorin;

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], TextRecognitionHelper::parentOption) == 0) {
        // A recognition nobody waits for any more is not finished: the helper
        // goes with the thread that started it, also when Quorin is killed.
        pid_t parent = 0;
        const char *const end = argv[2] + std::strlen(argv[2]);
        const auto [last, error] = std::from_chars(argv[2], end, parent);
        if (error != std::errc() || last != end || parent <= 0) {
            std::fprintf(stderr, "%s: not a process id: %s\n", TextRecognitionHelper::programName, argv[2]);
            return TextRecognitionHelper::failed;
        }
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            return TextRecognitionHelper::failed; // the parent went before the line above
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [%s <pid>] < requests > replies\n", TextRecognitionHelper::programName,
                     TextRecognitionHelper::parentOption);
        return TextRecognitionHelper::failed;
    }
    return TextRecognitionHelper::serve(STDIN_FILENO, STDOUT_FILENO);
}
