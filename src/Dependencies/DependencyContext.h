#pragma once

namespace quorin {

// Which value a dependency key yields: the running program's, a preview's, or
// a test's.
enum class DependencyContext { live, preview, test };

} // namespace quorin
