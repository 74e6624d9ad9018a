#pragma once

namespace quorin {

enum class LaunchAtLoginStatus {
    enabled,          // the program opens at login
    disabled,         // it does not
    requiresApproval, // registered, but the user has to approve it first
};

} // namespace quorin
