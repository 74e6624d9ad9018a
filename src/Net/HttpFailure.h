#pragma once

namespace quorin {

// Why a fetch gave no response.
enum class HttpFailure {
    invalidAddress,   // not an http or https address
    unknownHost,      // a name the test seam does not map
    refusedPeer,      // every address of the host failed the peer check
    tooLarge,         // the body passed the request's cap
    deadlineExceeded, // the request's deadline passed
    stopped,          // the fetcher was stopped
    tooManyRedirects, // an eleventh redirect
    transport,        // anything else: no connection, TLS, protocol
};

} // namespace quorin
