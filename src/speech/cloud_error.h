#pragma once
// Why a cloud call failed, as a value the engine decides on, with the text
// to print or hand on. The text names the HTTP status whenever a reply came.
#include <string>

enum class CloudFailure {
    unreachable,  // no reply: connection, name, TLS, time-out, or a request that could not be built
    sign_in,      // the service refused the sign-in (401, 403), or the token cannot be sent
    service,      // any other status outside 200..299
    unreadable,   // a success status, but not the record the call expects
    too_large,    // more text than the recording or the text sent could hold
};

struct CloudError {
    CloudFailure kind = CloudFailure::unreachable;
    std::string text;
};
