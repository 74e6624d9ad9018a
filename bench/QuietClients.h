#pragma once

// The parts of the program's clients that a benchmark does not measure, each
// doing nothing: filled here once, so that a benchmark sets only what it
// watches.

#include "Clients/PasteboardClient.h"
#include "PanelFeature/Controller/PanelController.h"

#include <QFuture>

namespace quorin::bench {

// A pasteboard client with no copy to the selection, the platform's access
// behaviour and change, owner and save notifications that never come; the
// caller sets the rest.
inline PasteboardClient quietPasteboard()
{
    PasteboardClient client{};
    client.copyToSelection = [] {};
    client.accessBehavior = [] { return PasteboardAccessBehavior::platformDefault; };
    client.changes = [](const std::function<void()> &) { return Subscription(); };
    client.ownerGone = [](const std::function<void(qint64)> &) { return Subscription(); };
    client.saveRequests = [](const std::function<void(qint64, PasteboardClient::SaveAnswer)> &) {
        return Subscription();
    };
    return client;
}

// The parameters of a panel that pastes nothing, keeps no image conversion
// options and reads the standard preferences; the caller sets the rest.
inline PanelController::Parameters quietPanel()
{
    PanelController::Parameters parameters{};
    parameters.writeImagePayload = [](const PasteboardPayload &) {};
    parameters.loadImageConversionOptions = [] { return ImageConversionOptions::standard(); };
    parameters.saveImageConversionOptions = [](const ImageConversionOptions &) {};
    parameters.performPaste = [](const PasteRequest &) { return QtFuture::makeReadyFuture(PasteOutcome::failed()); };
    parameters.preferences = [] {
        return PanelPreferences{.cleansLinksByDefault = true, .plainTextModifier = PlainTextModifier::option};
    };
    return parameters;
}

} // namespace quorin::bench
