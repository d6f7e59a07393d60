// The first half of a push: the body read into a plan before the database is locked. Each
// row becomes the text it is stored as (push_rows), refused rows become problems, and the
// deletions, workspace changes, versions seen and attachment files are read beside them.
#pragma once

#include "push_rows.h"

#include <QFile>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace push {

inline constexpr std::string_view kAttachments = "cl_attachments";

struct BadRequest {};

struct Planned {
    int table = 0; // position in push::tables()
    Row row;
    std::string children;       // stored children text of a parent with child tables
    bool madeByStopped = false; // the row names a member who was stopped: refused when new
};

// What a workstation had seen of a row before its edit: the stamp of the version it last
// pulled or sent, and, for tables merged group by group, the values of those groups.
struct Seen {
    std::string at;
    std::string base; // compact JSON object, or empty
};

// The members of the account by id as rows name them (their number written as text).
struct MemberRole {
    bool doctor = false;
    bool active = false;
};
using Members = std::unordered_map<std::string, MemberRole>;

struct Deletion {
    int table = 0;
    std::string id;
};

struct Upload {
    std::string id;
    QString temp;
    qint64 size = 0;
    QString sha256;
};

// Everything the push will store, read from the body before the database is locked.
struct Plan {
    std::vector<Planned> rows; // in schema order, then as sent
    std::vector<Deletion> deletions;
    std::optional<QJsonObject> workspace;
    std::vector<Upload> files;
    push::Problems problems;
    // Sent only by workstations that tell concurrent edits apart; without it every row
    // replaces the stored one, as it always did.
    std::unordered_map<std::string, Seen> seen; // table + '/' + id
    // The sender's offset from UTC in seconds: the local day of a queue number.
    std::optional<qint64> utcOffset;

    [[nodiscard]] const Seen* seenOf(std::string_view table, std::string_view id) const {
        if (seen.empty()) return nullptr;
        std::string key(table);
        key += '/';
        key += id;
        const auto it = seen.find(key);
        return it == seen.end() ? nullptr : &it->second;
    }

    Plan() = default;
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    ~Plan() {
        // Files not moved into place by a committed push are removed.
        for (const Upload& u : files)
            if (!u.temp.isEmpty()) QFile::remove(u.temp);
    }
};

// Reads the whole body; throws BadRequest when it is malformed as a whole. `doctor` says
// whether the device's member may write clinical rows; `members` are the account's, by id.
void planPush(Plan& plan, const json::Tape& t, qint64 workspaceId, bool doctor,
              const Members& members, const QString& filesDir);

} // namespace push
