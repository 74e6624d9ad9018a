#include "Clients/SoundClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

SoundClient SoundClientKey::testValue()
{
    static const SoundClient placeholder{
        .play = placeholderOperation<void, SoundEffect>("SoundClient.play", [] {}),
    };
    return placeholder;
}

} // namespace quorin
