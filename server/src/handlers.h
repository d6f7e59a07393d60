// The request handlers of the account server, one function per call.
#pragma once

#include "http.h"

// Pairing, sign-in verification and unpairing.
Response handlePair(ServerContext& ctx, const Request& req);
Response handleVerify(ServerContext& ctx, const Request& req);
Response handleUnpair(ServerContext& ctx, const Request& req);

// Synchronisation.
Response handlePush(ServerContext& ctx, const Request& req);
// Stores the push `body` of `device` (as handlePush does after authenticating); the demo
// seeds its clinic through it.
Response storePush(Store& store, const Device& device, std::string_view body, qint64 now,
                   qint64 keepVersionsSeconds);
Response handleChanges(ServerContext& ctx, const Request& req);

// Notices, contact, attachment files and the update manifest.
Response handleNotices(ServerContext& ctx, const Request& req);
Response handleNoticesRead(ServerContext& ctx, const Request& req);
Response handleContact(ServerContext& ctx, const Request& req);
Response handleFile(ServerContext& ctx, const Request& req);
Response handleLatest(ServerContext& ctx, const Request& req);
Response handleDownload(ServerContext& ctx, const Request& req);

// Signed web links and the pages they open.
Response handleWebLink(ServerContext& ctx, const Request& req);
Response handleClinicPage(ServerContext& ctx, const Request& req);
Response handleReportPage(ServerContext& ctx, const Request& req);
// The typefaces the pages are set in (GET /assets/fonts/NAME.ttf).
Response handleFont(ServerContext& ctx, const Request& req);
Response handleHome(ServerContext& ctx, const Request& req);

// The body of a request as a JSON object; nullopt when it is not one.
std::optional<QJsonObject> bodyObject(const Request& req);
Response badRequest();
Response unauthorized();
