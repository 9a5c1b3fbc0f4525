#pragma once
// Every HTTP transfer of the process runs on one libcurl multi handle, driven
// by a thread of its own that only waits for sockets (curl_multi_poll) and
// moves transfers along. A task hands over a prepared easy handle and awaits
// the outcome; no runtime thread waits on the network.
//
// The easy handle and everything its options point to (buffers, header
// lists, the write callback's target) belong to the caller and must stay
// alive and untouched until the await returns. Callbacks set on the handle
// run on the transfer thread: they must be quick and must not throw.
#include <curl/curl.h>

#include "core/runtime.h"

// Idle connections the shared connection cache keeps for reuse.
inline constexpr long MAX_IDLE_CONNECTIONS = 2;

Task<CURLcode> perform_transfer(CURL* easy);
