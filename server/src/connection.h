// The connections of the HTTP front. The library's server is kept for parsing and
// routing, but each connection is served here: the request line and headers must arrive
// within a deadline, a body must keep moving and stay within the size its call allows,
// an idle connection is closed after a short pause, and the worker pool is sized for
// many workstations that keep their connections open.
#pragma once

#include "request_limits.h"

#include <QString>

#include <httplib.h>

#include <memory>

namespace conn {

struct Settings {
    int workers = limits::kDefaultWorkers;
    int headerSeconds = limits::kHeaderSeconds;
    int keepAliveSeconds = limits::kKeepAliveSeconds;
    int keepAliveRequests = limits::kKeepAliveRequests;
};

// What the front decides about the request being served on the calling thread.
struct RequestState {
    // The largest body this request may carry; set from its route before the body is read.
    qint64 maxBody = limits::kMaxSmallBodyBytes;
    // The body grew past maxBody while it was read, and reading stopped there.
    bool bodyTooLarge = false;
    // The connection ends after this answer: part of the body was never read.
    bool closeAfter = false;
};
RequestState& current();

// An HTTP server, or an HTTPS one when a certificate and key are given; nullptr with a
// message on standard error when they cannot be loaded.
std::unique_ptr<httplib::Server> makeServer(const Settings& settings, const QString& certFile,
                                            const QString& keyFile);

// After binding: lets the listening socket queue as many connections as the system
// allows, so a burst of workstations connecting at once is not turned away.
void widenBacklog(httplib::Server& server);

} // namespace conn
