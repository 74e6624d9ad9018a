#pragma once

#include <QString>

namespace quorin::AppIdentity {

// The application id: the desktop-entry id, the logging subsystem and the
// value of the "org.nspasteboard.source" marker Quorin writes.
inline constexpr char applicationId[] = "org.quorin.Quorin";
inline constexpr char applicationName[] = "Quorin";
inline constexpr char organizationDomain[] = "quorin.org";

// Prefix of Quorin's own marker types on the clipboard (the application id in
// lower case).
inline constexpr char markerPrefix[] = "org.quorin.quorin";

// The version (the CMake project version) and the build string beside it,
// which may be empty.
QString version();
QString build();

} // namespace quorin::AppIdentity
