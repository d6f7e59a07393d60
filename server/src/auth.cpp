// Pairing a workstation with a workspace, verifying members' passwords for sign-in on a
// linked workstation, and revoking a device. Passwords are checked with the slow KDF
// outside the database lock; attempts are counted before the check and throttled per
// address and e-mail.
#include "crypto.h"
#include "handlers.h"

#include <QDateTime>

namespace {

const QString kWrongCredentials = QStringLiteral("البريد أو كلمة المرور غير صحيحة.");

// A hash of a random password, verified against when the e-mail is unknown so that
// unknown and known addresses take the same time.
const QString& decoyHash() {
    // Built on the first call and kept for the life of the process, so later lookups of unknown
    // addresses pay for one verification and not for hashing as well.
    static const QString hash = crypto::hashPassword(crypto::randomToken(16));
    return hash;
}

struct Credentials {
    QString email;
    QString password;
};

std::optional<Credentials> credentialsOf(const QJsonObject& body) {
    const QString email = body.value(QLatin1String("email")).toString().trimmed().toLower();
    const QString password = body.value(QLatin1String("password")).toString();
    // A field that is absent or not a JSON string reads as empty, so it ends here too.
    if (email.isEmpty() || password.isEmpty()) return std::nullopt;
    return Credentials{email, password};
}

Response throttled(int seconds) {
    Response r = errorResponse(429, QStringLiteral("محاولات كثيرة. انتظر دقيقة ثم حاول مرة أخرى."));
    r.headers.emplace_back("Retry-After", std::to_string(seconds));
    return r;
}

// The member when the e-mail is known and the password matches.
std::optional<Member> checkPassword(ServerContext& ctx, const Credentials& c) {
    std::optional<Member> member;
    {
        // The lock covers the lookup alone. Holding it through the verification below would make
        // other database work wait for the slow KDF.
        const std::lock_guard lock(ctx.store.db().mutex());
        member = ctx.store.memberByEmail(c.email);
    }
    // This has to run before the member is tested: returning early for an unknown e-mail would
    // skip the KDF and answer noticeably sooner.
    const bool ok = crypto::verifyPassword(c.password, member ? member->passwordHash : decoyHash());
    if (!member || !ok) return std::nullopt;
    return member;
}

// The name is for display; the slug is what the client sends back as "workspace" to pick one.
QJsonArray workspaceChoices(const QList<Workspace>& list) {
    QJsonArray out;
    for (const auto& w : list)
        out.append(QJsonObject{{"name", w.name}, {"slug", w.slug}});
    return out;
}

} // namespace

// The body is validated before the throttle is consulted, so a malformed request does not count as
// an attempt. No device row is written until the credentials, the member's status and the
// workspace have all been settled.
Response handlePair(ServerContext& ctx, const Request& req) {
    const auto body = bodyObject(req);
    if (!body) return badRequest();
    const auto creds = credentialsOf(*body);
    if (!creds)
        return errorResponse(422, QStringLiteral("اكتب البريد الإلكتروني وكلمة المرور."),
                             {{"reason", "missing"}});
    const QString kind = body->value(QLatin1String("kind")).toString();
    // A request without a kind is accepted; only a different, non-empty one is refused.
    if (!kind.isEmpty() && kind != QLatin1String("clinic"))
        return errorResponse(422, QStringLiteral("هذا الخادم لحسابات العيادات فقط."),
                             {{"reason", "wrong_kind"}});

    const QString address = QString::fromStdString(req.remoteAddr);
    const auto attempt = ctx.throttle.begin(address, creds->email);
    // A nonzero wait ends the request before any password work and becomes the Retry-After value
    // in seconds.
    if (attempt.wait) return throttled(attempt.wait);
    const auto member = checkPassword(ctx, *creds);
    if (!member) return errorResponse(422, kWrongCredentials, {{"reason", "invalid_credentials"}});
    // Reported once the password is proved, even if the member turns out to be inactive or the
    // workspace choice is refused below.
    ctx.throttle.succeeded(address, creds->email, attempt);
    // Tested after the password, so only someone who knows it learns that the account is
    // suspended.
    if (!member->active)
        return errorResponse(422, QStringLiteral("هذا الحساب موقوف. راجع مالك العيادة."),
                             {{"reason", "not_member"}});

    // Taken after checkPassword, which locks this same mutex itself. From here it is held to the
    // return, covering the workspace list, the insert and the record read for the answer.
    const std::lock_guard lock(ctx.store.db().mutex());
    const QList<Workspace> list = ctx.store.workspacesOf(member->accountId);
    if (list.isEmpty())
        return errorResponse(422, QStringLiteral("لا توجد عيادة على هذا الحساب."),
                             {{"reason", "no_workspace"}});
    const QString slug = body->value(QLatin1String("workspace")).toString();
    std::optional<Workspace> chosen;
    // A named workspace must match exactly, even when the account has just one. With slugs "a" and
    // "b", "b" selects the second, "c" gives 422, and no slug gives 409 with both choices.
    if (!slug.isEmpty()) {
        for (const auto& w : list)
            if (w.slug == slug) chosen = w;
        if (!chosen)
            return errorResponse(422, QStringLiteral("العيادة المختارة غير موجودة في هذا الحساب."),
                                 {{"reason", "unknown_workspace"}});
    } else if (list.size() == 1) {
        chosen = list.first();
    } else {
        // Nothing is remembered between the two requests, so the client repeats the whole pairing
        // with a slug, credentials included, and passes the throttle again.
        return errorResponse(409, QStringLiteral("هذا الحساب مرتبط بأكثر من عيادة. اختر واحدة."),
                             {{"pharmacies", workspaceChoices(list)}});
    }

    // The plain token leaves only in this response; the table keeps its SHA-256, so a lost token
    // cannot be read back and the device must pair again.
    const QString token = crypto::randomToken(32);
    const QString deviceId = crypto::newUlid();
    auto q = ctx.store.db().prepare(
        "INSERT INTO devices (public_id, workspace_id, member_id, token_hash, name, platform, "
        "app_version, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The values follow the column order of the statement above. Client-supplied texts are cut to
    // 200, 100 and 50 characters, and absent ones are stored without failing the pairing.
    q.args(deviceId, chosen->id, member->id, crypto::sha256Hex(token.toUtf8()),
           body->value(QLatin1String("device_name")).toString().left(200),
           body->value(QLatin1String("platform")).toString().left(100),
           body->value(QLatin1String("app_version")).toString().left(50), nowUtc(), nowUtc());
    q.run();
    return jsonResponse(200, {{"token", token},
                              {"device_id", deviceId},
                              {"workspace", ctx.store.workspaceRecord(chosen->id)},
                              {"user", Store::userRecord(*member)}});
}

// Unlike pairing, this needs a device that already authenticates, and it issues no new token: the
// answer carries only the member's record.
Response handleVerify(ServerContext& ctx, const Request& req) {
    const auto device = authenticate(ctx, req);
    if (!device) return unauthorized();
    const auto body = bodyObject(req);
    if (!body) return badRequest();
    const auto creds = credentialsOf(*body);
    // The message is the same as for a wrong password; only the reason field tells the cases
    // apart.
    if (!creds) return errorResponse(422, kWrongCredentials, {{"reason", "missing"}});

    const QString address = QString::fromStdString(req.remoteAddr);
    const auto attempt = ctx.throttle.begin(address, creds->email);
    if (attempt.wait) return throttled(attempt.wait);
    const auto member = checkPassword(ctx, *creds);
    if (!member) return errorResponse(422, kWrongCredentials, {{"reason", "wrong_password"}});
    ctx.throttle.succeeded(address, creds->email, attempt);
    // The comparison is by account, not workspace, so a member may sign in on a device of any
    // workspace under the same account. Another account's member and an inactive one get the same
    // answer.
    if (member->accountId != device->accountId || !member->active)
        return errorResponse(422, QStringLiteral("هذا الحساب لا يتبع هذه العيادة."),
                             {{"reason", "not_member"}});

    // The member last verified on a device is the one whose role governs its pushes.
    const std::lock_guard lock(ctx.store.db().mutex());
    // Reached only after every check has passed, so a failed sign-in leaves the previous member in
    // charge of the device.
    ctx.store.db()
        .prepare("UPDATE devices SET member_id = ?, last_seen_at = ? WHERE id = ?")
        .args(member->id, nowUtc(), device->id)
        .run();
    return jsonResponse(200, {{"user", Store::userRecord(*member)}});
}

// A device can revoke only itself, since the row comes from its own authentication. The row is
// stamped, not deleted, which keeps it available to listings that include revoked devices.
Response handleUnpair(ServerContext& ctx, const Request& req) {
    const auto device = authenticate(ctx, req);
    if (!device) return unauthorized();
    const std::lock_guard lock(ctx.store.db().mutex());
    ctx.store.db()
        .prepare("UPDATE devices SET revoked_at = ? WHERE id = ?")
        .args(nowUtc(), device->id)
        .run();
    return jsonResponse(200, {});
}
