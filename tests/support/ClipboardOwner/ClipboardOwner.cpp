// A clipboard owner for end-to-end tests: takes a selection and offers any set
// of targets with given bytes. On request it never answers, answers one target
// late, drips its data, dies in the middle of an INCR transfer, offers
// thousands of targets, or grabs a key first.
//
//   ClipboardOwner [--selection NAME] [--text TARGET VALUE]... [--file TARGET PATH]...
//                  [--many N] [--incr] [--chunk BYTES] [--announce BYTES] [--stall] [--die-mid-incr]
//                  [--delay TARGET MS] [--drip MS] [--take-on-signal]
//                  [--wm-class INSTANCE CLASS] [--grab-key KEYSYM MODIFIERS]
//                  [--on-term save|release|destroy]
//
// --delay answers requests for TARGET only MS milliseconds after they came,
// or as soon as another client takes the selection, whichever is first (as a
// slow application answers what it was asked before it lost the clipboard).
// --incr sends every target by INCR, and the target list too when it is
// larger than a chunk; --drip sends every target by INCR, one chunk every MS
// milliseconds. --announce tells BYTES as every INCR transfer's size,
// whatever it then sends. --take-on-signal prints "armed" and waits for SIGUSR1 before
// it takes the selection, so that it can take it at a moment of the test's
// choosing without the time a start takes.
//
// --on-term says what SIGTERM does: "save" asks the clipboard manager to keep
// the contents (SAVE_TARGETS on CLIPBOARD_MANAGER, as toolkits do at exit),
// serves its requests meanwhile, prints "saved", "not saved", "no manager"
// or "no answer" (after 10 s) and exits; "release" gives the selection up
// (sets no owner), prints "released" and exits; "destroy" destroys the
// owner's window, prints "destroyed" and stays. Without it SIGTERM ends the
// program at once.
//
// Prints "ready" once it owns the selection (after "grabbed" or "grab-failed"
// for --grab-key), then serves requests until another client takes the
// selection or it is killed. Along the way it prints "requested TARGET" for
// each request of a target's data, "answered TARGET" when a late answer goes
// out, "lost" when another client takes the selection and "dripping" when a
// drip-fed transfer begins.

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Target {
    std::string name;
    std::string data;
    xcb_atom_t atom = XCB_ATOM_NONE;
};

using SteadyClock = std::chrono::steady_clock;

struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    std::string data;
    uint8_t format = 8;
    size_t offset = 0;
    bool finished = false;
    // Drip-fed: the requestor asked for the next chunk, which goes out at `due`.
    bool chunkAsked = false;
    SteadyClock::time_point due;
};

// A request held back by --delay.
struct LateAnswer {
    xcb_selection_request_event_t request;
    SteadyClock::time_point due;
};

xcb_connection_t *connection = nullptr;

xcb_atom_t intern(const std::string &name)
{
    auto *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

[[noreturn]] void usage()
{
    std::fprintf(
        stderr,
        "usage: ClipboardOwner [--text TARGET VALUE] [--file TARGET PATH] [--many N] [--incr] "
        "[--chunk N] [--announce N] [--stall] [--die-mid-incr] [--delay TARGET MS] [--drip MS] [--take-on-signal] "
        "[--wm-class I C] [--grab-key SYM MODS] [--on-term save|release|destroy]\n");
    std::exit(2);
}

void notify(const xcb_selection_request_event_t *request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request->time;
    event.requestor = request->requestor;
    event.selection = request->selection;
    event.target = request->target;
    event.property = property;
    xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
}

} // namespace

int main(int argc, char **argv)
{
    std::string selectionName = "CLIPBOARD";
    std::vector<Target> targets;
    long many = 0;
    bool incr = false;
    bool stall = false;
    bool dieMidIncr = false;
    size_t chunk = 4096;
    std::optional<uint32_t> announce;
    std::string wmInstance, wmClass;
    long grabKeysym = 0, grabModifiers = 0;
    std::string delayedName;
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds drip{-1};
    bool takeOnSignal = false;
    std::string onTerm;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (arg == "--selection") {
            selectionName = next();
        } else if (arg == "--text") {
            Target target;
            target.name = next();
            target.data = next();
            targets.push_back(target);
        } else if (arg == "--file") {
            Target target;
            target.name = next();
            std::ifstream file(next(), std::ios::binary);
            if (!file)
                usage();
            target.data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            targets.push_back(target);
        } else if (arg == "--many") {
            many = std::strtol(next().c_str(), nullptr, 10);
        } else if (arg == "--incr") {
            incr = true;
        } else if (arg == "--chunk") {
            chunk = size_t(std::strtoul(next().c_str(), nullptr, 10));
        } else if (arg == "--announce") {
            announce = uint32_t(std::strtoul(next().c_str(), nullptr, 10));
        } else if (arg == "--stall") {
            stall = true;
        } else if (arg == "--die-mid-incr") {
            dieMidIncr = incr = true;
        } else if (arg == "--delay") {
            delayedName = next();
            delay = std::chrono::milliseconds(std::strtol(next().c_str(), nullptr, 10));
        } else if (arg == "--drip") {
            drip = std::chrono::milliseconds(std::strtol(next().c_str(), nullptr, 10));
            incr = true;
        } else if (arg == "--take-on-signal") {
            takeOnSignal = true;
        } else if (arg == "--wm-class") {
            wmInstance = next();
            wmClass = next();
        } else if (arg == "--on-term") {
            onTerm = next();
            if (onTerm != "save" && onTerm != "release" && onTerm != "destroy")
                usage();
        } else if (arg == "--grab-key") {
            grabKeysym = std::strtol(next().c_str(), nullptr, 0);
            grabModifiers = std::strtol(next().c_str(), nullptr, 0);
        } else {
            usage();
        }
    }
    for (long i = 0; i < many; ++i)
        targets.push_back({"x-quorin-test/target-" + std::to_string(i), "x", XCB_ATOM_NONE});

    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "ClipboardOwner: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;

    // Intern every name at once.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const Target &target : targets)
        cookies.push_back(xcb_intern_atom(connection, 0, uint16_t(target.name.size()), target.name.data()));
    for (size_t i = 0; i < targets.size(); ++i) {
        auto *reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        targets[i].atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    const xcb_atom_t selection = intern(selectionName);
    const xcb_atom_t atomTargets = intern("TARGETS");
    const xcb_atom_t atomTimestamp = intern("TIMESTAMP");
    const xcb_atom_t atomMultiple = intern("MULTIPLE");
    const xcb_atom_t atomIncr = intern("INCR");
    const xcb_atom_t atomDelayed = delayedName.empty() ? xcb_atom_t(XCB_ATOM_NONE) : intern(delayedName);

    // The owner: a hidden window without WM_CLASS, as toolkits make them.
    const xcb_window_t owner = xcb_generate_id(connection);
    const uint32_t ownerMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &ownerMask);
    if (!wmClass.empty()) {
        // A top-level window of the same client carries the class and PID.
        const xcb_window_t main = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, main, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::string value = wmInstance + '\0' + wmClass + '\0';
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, main, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(value.size()), value.data());
        const uint32_t pid = uint32_t(getpid());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, main, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
    }

    if (grabKeysym != 0) {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *mapping = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t keycode = 0;
        if (mapping) {
            const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
            for (int k = 0; k < count && !keycode; ++k) {
                if (keysyms[k * mapping->keysyms_per_keycode] == xcb_keysym_t(grabKeysym))
                    keycode = xcb_keycode_t(setup->min_keycode + k);
            }
            std::free(mapping);
        }
        bool failed = keycode == 0;
        for (const uint16_t variant : {0, 0x10, 0x02, 0x12}) {
            auto cookie = xcb_grab_key_checked(connection, 0, screen->root, uint16_t(grabModifiers | variant), keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                failed = true;
                std::free(error);
            }
        }
        std::printf(failed ? "grab-failed\n" : "grabbed\n");
    }

    if (takeOnSignal) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGUSR1);
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        xcb_flush(connection);
        std::printf("armed\n");
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
    }
    // SIGTERM, when it has a meaning of its own, arrives through the loop.
    int termSignals = -1;
    if (!onTerm.empty()) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        termSignals = signalfd(-1, &signals, SFD_CLOEXEC);
    }
    xcb_set_selection_owner(connection, owner, selection, XCB_CURRENT_TIME);
    auto *ownerReply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!ownerReply || ownerReply->owner != owner) {
        std::fprintf(stderr, "ClipboardOwner: could not take the selection\n");
        return 1;
    }
    std::free(ownerReply);
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<Transfer> transfers;
    std::vector<LateAnswer> lateAnswers;
    const uint32_t requestorMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const bool dripping = drip.count() >= 0;

    auto sendChunk = [&](Transfer &transfer) {
        const size_t unit = transfer.format / 8;
        const size_t size = std::min(std::max(chunk / unit, size_t(1)) * unit, transfer.data.size() - transfer.offset);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.type,
                            transfer.format, uint32_t(size / unit), transfer.data.data() + transfer.offset);
        transfer.offset += size;
        if (size == 0)
            transfer.finished = true;
        xcb_flush(connection);
        if (dieMidIncr && size > 0)
            _exit(0);
    };

    auto targetName = [&](xcb_atom_t atom) -> std::string {
        for (const Target &target : targets) {
            if (target.atom == atom)
                return target.name;
        }
        auto *reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
        std::string name =
            reply ? std::string(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)))
                  : std::string();
        std::free(reply);
        return name;
    };

    auto answer = [&](const xcb_selection_request_event_t *request) {
        const xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
        const Target *found = nullptr;
        for (const Target &target : targets) {
            if (target.atom == request->target)
                found = &target;
        }
        if (!found) {
            notify(request, XCB_ATOM_NONE);
        } else if (incr) {
            xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &requestorMask);
            const uint32_t size = announce.value_or(uint32_t(found->data.size()));
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, atomIncr, 32, 1,
                                &size);
            transfers.push_back({request->requestor, property, found->atom, found->data, 8, 0, false, false, {}});
            notify(request, property);
            if (dripping) {
                std::printf("dripping\n");
                std::fflush(stdout);
            }
        } else {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, found->atom, 8,
                                uint32_t(found->data.size()), found->data.data());
            notify(request, property);
        }
        xcb_flush(connection);
    };

    auto answerLate = [&](const LateAnswer &late) {
        answer(&late.request);
        std::printf("answered %s\n", delayedName.c_str());
        std::fflush(stdout);
    };

    // Sends what has fallen due; the time until the next due thing, if any.
    auto runDue = [&]() -> int {
        const auto now = SteadyClock::now();
        std::optional<SteadyClock::time_point> next;
        for (auto it = lateAnswers.begin(); it != lateAnswers.end();) {
            if (it->due <= now) {
                answerLate(*it);
                it = lateAnswers.erase(it);
            } else {
                next = next ? std::min(*next, it->due) : it->due;
                ++it;
            }
        }
        for (Transfer &transfer : transfers) {
            if (transfer.finished || !transfer.chunkAsked)
                continue;
            if (transfer.due <= now) {
                transfer.chunkAsked = false;
                sendChunk(transfer);
            } else {
                next = next ? std::min(*next, transfer.due) : transfer.due;
            }
        }
        if (!next)
            return -1;
        return int(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count());
    };

    const xcb_atom_t atomManager = intern("CLIPBOARD_MANAGER");
    // While a SAVE_TARGETS request waits for the manager's answer.
    std::optional<SteadyClock::time_point> saveDeadline;
    auto finish = [&](const char *line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
        xcb_disconnect(connection);
        std::exit(0);
    };
    auto terminated = [&] {
        if (onTerm == "release") {
            xcb_set_selection_owner(connection, XCB_WINDOW_NONE, selection, XCB_CURRENT_TIME);
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            finish("released");
        } else if (onTerm == "destroy") {
            xcb_destroy_window(connection, owner);
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            std::printf("destroyed\n");
            std::fflush(stdout);
        } else {
            auto *manager =
                xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atomManager), nullptr);
            const bool managed = manager && manager->owner != XCB_WINDOW_NONE;
            std::free(manager);
            if (!managed)
                finish("no manager");
            // No list of targets: all of them are to be kept.
            const xcb_atom_t property = intern("_QUORIN_TEST_SAVE");
            xcb_delete_property(connection, owner, property);
            xcb_convert_selection(connection, owner, atomManager, intern("SAVE_TARGETS"), property, XCB_CURRENT_TIME);
            xcb_flush(connection);
            saveDeadline = SteadyClock::now() + std::chrono::seconds(10);
        }
    };

    bool lost = false;
    while (!lost) {
        if (saveDeadline && SteadyClock::now() >= *saveDeadline)
            finish("no answer");
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (!event) {
            if (xcb_connection_has_error(connection))
                break;
            pollfd descriptors[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {termSignals, POLLIN, 0}};
            int timeout = runDue();
            if (saveDeadline) {
                const int untilDeadline =
                    int(std::chrono::ceil<std::chrono::milliseconds>(*saveDeadline - SteadyClock::now()).count());
                timeout = timeout < 0 ? untilDeadline : std::min(timeout, untilDeadline);
            }
            ::poll(descriptors, termSignals >= 0 ? 2 : 1, std::max(timeout, -1));
            if (termSignals >= 0 && (descriptors[1].revents & POLLIN)) {
                signalfd_siginfo info;
                if (::read(termSignals, &info, sizeof info) == sizeof info)
                    terminated();
            }
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_NOTIFY && saveDeadline) {
            const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
            if (notify->selection == atomManager)
                finish(notify->property != XCB_ATOM_NONE ? "saved" : "not saved");
        } else if (type == XCB_SELECTION_CLEAR && saveDeadline) {
            // The manager took the clipboard to keep it: its answer follows.
            std::printf("lost\n");
            std::fflush(stdout);
        } else if (type == XCB_SELECTION_CLEAR) {
            std::printf("lost\n");
            std::fflush(stdout);
            for (const LateAnswer &late : lateAnswers)
                answerLate(late);
            // A round trip before leaving: the server drops what a client
            // that closed its connection left unprocessed.
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            lost = true;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (property->state == XCB_PROPERTY_DELETE) {
                for (Transfer &transfer : transfers) {
                    if (transfer.finished || transfer.requestor != property->window
                        || transfer.property != property->atom)
                        continue;
                    if (dripping) {
                        transfer.chunkAsked = true;
                        transfer.due = SteadyClock::now() + drip;
                    } else {
                        sendChunk(transfer);
                    }
                }
            }
        } else if (type == XCB_SELECTION_REQUEST) {
            const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            const xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
            if (request->target == atomTargets) {
                std::vector<xcb_atom_t> atoms{atomTargets, atomTimestamp, atomMultiple};
                for (const Target &target : targets)
                    atoms.push_back(target.atom);
                const size_t bytes = atoms.size() * sizeof(xcb_atom_t);
                if (incr && !dripping && bytes > chunk) {
                    // A list larger than a chunk goes by INCR as well.
                    xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &requestorMask);
                    const uint32_t size = uint32_t(bytes);
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, atomIncr, 32,
                                        1, &size);
                    transfers.push_back({request->requestor,
                                         property,
                                         XCB_ATOM_ATOM,
                                         std::string(reinterpret_cast<const char *>(atoms.data()), bytes),
                                         32,
                                         0,
                                         false,
                                         false,
                                         {}});
                } else {
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM,
                                        32, uint32_t(atoms.size()), atoms.data());
                }
                notify(request, property);
            } else if (request->target == atomTimestamp) {
                const uint32_t time = 0;
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_INTEGER,
                                    32, 1, &time);
                notify(request, property);
            } else {
                std::printf("requested %s\n", targetName(request->target).c_str());
                std::fflush(stdout);
                if (stall) {
                    // Never answer.
                } else if (request->target == atomDelayed) {
                    lateAnswers.push_back({*request, SteadyClock::now() + delay});
                } else {
                    answer(request);
                }
            }
            xcb_flush(connection);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
