/*
 * Wraps an optional shared X11FocusMemory as a FocusClient, where each operation forwards to the
 * memory when there is one and otherwise falls back.
 */
#include "ClientsLive/X11/FocusClientLive.h"

namespace quorin {

FocusClient liveFocusClient(std::shared_ptr<X11FocusMemory> memory)
{
    // With a null memory, remember and giveBack do nothing, restore answers false, and the paste
    // keystroke is Ctrl+V.
    return FocusClient{
        .remember =
            [memory] {
                if (memory)
                    memory->remember();
            },
        .restore = [memory](std::chrono::milliseconds maximumWait) { return memory && memory->restore(maximumWait); },
        .giveBack =
            [memory] {
                if (memory)
                    memory->giveBack();
            },
        .rememberedWindowPasteKeystroke =
            [memory] { return memory ? memory->rememberedWindowPasteKeystroke() : PasteKeystroke::ctrlV; },
    };
}

} // namespace quorin
