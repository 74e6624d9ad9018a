#pragma once

namespace quorin {

// Whether summaries can be made now, and if not, why.
enum class SummaryModelAvailability {
    available,                   // the on-device model can summarise now
    appleIntelligenceNotEnabled, // the user has not switched the model on
    deviceNotEligible,           // this machine cannot run the model
    modelNotReady,               // the model is not ready yet
};

} // namespace quorin
