#include "Clients/HotkeyClient.h"

#include "Dependencies/IssueReporter.h"

namespace quorin {

QDebug operator<<(QDebug debug, AppShortcut shortcut)
{
    return debug << rawKey(shortcut);
}

HotkeyClient HotkeyClientKey::testValue()
{
    static const HotkeyClient placeholder{
        .events = placeholderOperation<Subscription, AppShortcut, std::function<void()>>("HotkeyClient.events",
                                                                                         [] { return Subscription(); }),
    };
    return placeholder;
}

} // namespace quorin
