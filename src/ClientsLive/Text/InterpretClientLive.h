#pragma once

#include "Clients/InterpretClient.h"

namespace quorin {

// The interpretation service over Quorin's own interpreter: one value for the
// whole process, made on first use. Its `interpret` returns
// nativeInterpretation(text) unchanged. It may be called from any thread; it
// is quick on short texts, but a caller on the GUI thread still moves it to a
// worker, since copied texts can be long.
const InterpretClient &nativeInterpretClient();

} // namespace quorin
