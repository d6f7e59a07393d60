// Size and time limits of the HTTP front: how large a request body may be, and how long
// a client may take over its headers, its body and the pause between two requests.
#pragma once

#include <QtGlobal>

namespace limits {

// The largest attachment a workstation sends, before Base64.
constexpr qint64 kMaxFileBytes = 20LL * 1024 * 1024;
// Rows of one table in one push, and the clinic tables a push may carry.
constexpr qint64 kPushRowsPerTable = 400;
constexpr qint64 kPushTables = 14;
// A generous allowance for one pushed row with its child rows as JSON text.
constexpr qint64 kRowAllowanceBytes = 4096;

constexpr qint64 base64Size(qint64 bytes) {
    return (bytes + 2) / 3 * 4;
}

// The largest legitimate push body: every table's 400 rows at the row allowance plus one
// attachment of the largest size in Base64, and a quarter on top for the JSON framing
// and headroom. About 61 MiB; anything larger is refused with 413 before it is read.
constexpr qint64 kMaxPushBodyBytes =
    (kPushTables * kPushRowsPerTable * kRowAllowanceBytes + base64Size(kMaxFileBytes)) * 5 / 4;
// Every other call carries a few small fields (sign-in, web link, read marks).
constexpr qint64 kMaxSmallBodyBytes = 64 * 1024;
// The request line and headers together.
constexpr qint64 kMaxHeaderBytes = 32 * 1024;

// Time a client has for its request line and headers, from the first byte it sends (or
// from connecting, for the first request of a connection).
constexpr int kHeaderSeconds = 15;
// A body may pause this long between two reads, and must average at least kMinBodyRate
// bytes a second once kBodyGraceSeconds have passed: a slow link passes, a trickle
// that would hold a worker for hours does not.
constexpr int kBodyIdleSeconds = 30;
constexpr int kBodyGraceSeconds = 30;
constexpr qint64 kMinBodyRate = 1024;
// An answer may wait this long for the client to take the next bytes.
constexpr int kWriteIdleSeconds = 30;
// An open connection waits this long for its next request, and serves at most this many.
constexpr int kKeepAliveSeconds = 5;
constexpr int kKeepAliveRequests = 100;
// Worker threads: each open connection holds one while it is served or kept alive.
constexpr int kDefaultWorkers = 128;

} // namespace limits
