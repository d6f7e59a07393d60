// Reading a push body into its plan: rows, children, deletions, workspace changes, the
// versions each row's edit started from and attachment files.
#include "push_plan.h"

#include "crypto.h"

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>

#include <unordered_set>

namespace push {

namespace {

constexpr qint64 kMaxFileBytes = 20LL * 1024 * 1024;

// The members of an object node as (key node, value node) pairs.
template <typename F> void forMembers(const json::Tape& t, std::uint32_t object, F&& f) {
    std::uint32_t k = object + 1;
    for (std::uint32_t m = 0; m < t[object].count; ++m) {
        const std::uint32_t v = k + 1;
        f(k, v);
        k = t[v].after;
    }
}

template <typename F> void forElements(const json::Tape& t, std::uint32_t array, F&& f) {
    std::uint32_t e = array + 1;
    for (std::uint32_t i = 0; i < t[array].count; ++i) {
        f(e);
        e = t[e].after;
    }
}

// A member that must be of the given kind (or absent or null); 0 when absent or null.
std::uint32_t section(const json::Tape& t, std::uint32_t root, std::string_view key,
                      json::Kind kind) {
    const std::uint32_t v = t.member(root, key);
    if (!v || t[v].kind == json::Kind::Null) return 0;
    if (t[v].kind != kind) throw BadRequest{};
    return v;
}

// A list of rows: an array of objects, or absent or null.
bool rowList(const json::Tape& t, std::uint32_t v) {
    if (t[v].kind == json::Kind::Null) return false;
    if (t[v].kind != json::Kind::Array) throw BadRequest{};
    forElements(t, v, [&](std::uint32_t e) {
        if (t[e].kind != json::Kind::Object) throw BadRequest{};
    });
    return true;
}

using ChildGroups = std::unordered_map<std::string, std::vector<Row>>; // parent id -> rows

// The member a row names as its maker (the doctor of a clinical row, else whoever recorded
// it), when that is a member of this account; nullptr when the row names none or an id this
// account does not know, and the device's member answers for it alone, as it always did.
const MemberRole* makerOf(const TableRules& table, const Row& row, const Members& members) {
    const std::string& named =
        table.doctorsOnly && !row.doctorId.empty() ? row.doctorId : row.userId;
    if (named.empty()) return nullptr;
    const auto it = members.find(named);
    return it == members.end() ? nullptr : &it->second;
}

void planRows(Plan& plan, const json::Tape& t, std::uint32_t root, qint64 workspaceId, bool doctor,
              const Members& members) {
    const auto& rules = push::tables();
    push::RowScratch scratch;

    // Children first: they are stored with their parent's version.
    std::vector<ChildGroups> groups(rules.size());
    if (const std::uint32_t children = section(t, root, "children", json::Kind::Object)) {
        forMembers(t, children, [&](std::uint32_t k, std::uint32_t v) {
            if (t[k].bad) throw BadRequest{};
            if (!rowList(t, v)) return;
            const std::string name = t.text(k);
            const int at = push::findTable(name);
            forElements(t, v, [&](std::uint32_t e) {
                if (at < 0 || rules[std::size_t(at)].parent < 0) {
                    plan.problems.add(name, t, t.member(e, "id"), reason::kUnknownTable);
                    return;
                }
                const TableRules& child = rules[std::size_t(at)];
                if (auto row = push::readRow(t, e, child, workspaceId, plan.problems, scratch)) {
                    std::string parent = row->parentId;
                    groups[std::size_t(at)][parent].push_back(std::move(*row));
                }
            });
        });
    }

    // Rows of the clinic tables in schema order; the ids of refused parents, whose
    // children are dropped with them.
    std::vector<std::unordered_set<std::string>> refused(rules.size());
    const std::uint32_t tables = section(t, root, "tables", json::Kind::Object);
    for (std::size_t p = 0; tables && p < rules.size() && rules[p].parent < 0; ++p) {
        const TableRules& table = rules[p];
        const std::uint32_t list = t.member(tables, table.name);
        if (!list || !rowList(t, list)) continue;
        forElements(t, list, [&](std::uint32_t e) {
            if (table.doctorsOnly && !doctor) {
                const std::uint32_t id = t.member(e, "id");
                plan.problems.add(table.name, t, id, reason::kNotAllowed);
                if (id && t[id].kind == json::Kind::String && !t[id].bad)
                    refused[p].insert(t.text(id));
                return;
            }
            auto row = push::readRow(t, e, table, workspaceId, plan.problems, scratch);
            // A clinical row made by a member who is not a doctor is refused from any
            // device; one made by a stopped member is refused when it is new.
            const MemberRole* maker = row ? makerOf(table, *row, members) : nullptr;
            if (row && maker && table.doctorsOnly && !maker->doctor) {
                plan.problems.add(table.name, row->id, reason::kNotAllowed);
                refused[p].insert(row->id);
                return;
            }
            if (!row) {
                const std::uint32_t id = t.member(e, "id");
                if (id && t[id].kind == json::Kind::String && !t[id].bad)
                    refused[p].insert(t.text(id));
                return;
            }
            Planned planned{int(p), std::move(*row), {}, maker && !maker->active};
            if (!table.children.empty()) {
                std::string& kids = planned.children;
                kids += '{';
                for (const int c : table.children) {
                    if (kids.size() > 1) kids += ',';
                    json::appendQuoted(kids, rules[std::size_t(c)].name);
                    kids += ":[";
                    const auto found = groups[std::size_t(c)].find(planned.row.id);
                    if (found != groups[std::size_t(c)].end()) {
                        for (std::size_t i = 0; i < found->second.size(); ++i) {
                            if (i) kids += ',';
                            kids += found->second[i].text;
                        }
                        groups[std::size_t(c)].erase(found);
                    }
                    kids += ']';
                }
                kids += '}';
            }
            plan.rows.push_back(std::move(planned));
        });
    }
    // Tables that are not clinic tables.
    if (tables) {
        forMembers(t, tables, [&](std::uint32_t k, std::uint32_t v) {
            if (t[k].bad) throw BadRequest{};
            const std::string name = t.text(k);
            const int at = push::findTable(name);
            if ((at >= 0 && rules[std::size_t(at)].parent < 0) || t[v].kind != json::Kind::Array)
                return;
            forElements(t, v, [&](std::uint32_t e) {
                if (t[e].kind != json::Kind::Object) throw BadRequest{};
                plan.problems.add(name, t, t.member(e, "id"), reason::kUnknownTable);
            });
        });
    }
    // Children whose parent was neither pushed nor refused cannot be placed.
    for (std::size_t c = 0; c < rules.size(); ++c) {
        const int parent = rules[c].parent;
        for (const auto& [parentId, list] : groups[c]) {
            if (refused[std::size_t(parent)].count(parentId)) continue;
            for (const Row& row : list)
                plan.problems.add(rules[c].name, row.id, reason::kNoParent);
        }
    }
}

void planDeletions(Plan& plan, const json::Tape& t, std::uint32_t root, bool doctor) {
    const std::uint32_t list = section(t, root, "deletions", json::Kind::Array);
    if (!list) return;
    const auto& rules = push::tables();
    forElements(t, list, [&](std::uint32_t e) {
        const std::uint32_t table = t.member(e, "table_name");
        const std::uint32_t id = t.member(e, "row_id");
        if (!table || !id || t[table].kind != json::Kind::String || t[table].bad ||
            t[id].kind != json::Kind::String || t.raw(table).empty() || t.raw(id).empty())
            throw BadRequest{};
        const std::string name = t.text(table);
        const int at = push::findTable(name);
        if (at >= 0 && rules[std::size_t(at)].parent >= 0) return; // children follow the parent
        if (at < 0) {
            plan.problems.add(name, t, id, reason::kUnknownTable);
        } else if (rules[std::size_t(at)].doctorsOnly && !doctor) {
            plan.problems.add(name, t, id, reason::kNotAllowed);
        } else if (t[id].bad || !push::isUlid(t.raw(id))) {
            plan.problems.add(name, t, id, reason::kBadId);
        } else {
            plan.deletions.push_back({at, std::string(t.raw(id))});
        }
    });
}

void planWorkspace(Plan& plan, const json::Tape& t, std::uint32_t root, bool doctor) {
    const std::uint32_t changes = section(t, root, "workspace", json::Kind::Object);
    if (!changes || t[changes].count == 0) return;
    if (!doctor) {
        plan.problems.add("workspace", std::nullopt, reason::kNotAllowed);
        return;
    }
    bool textDefect = false;
    if (t.anyBad(changes, &textDefect)) {
        plan.problems.add("workspace", std::nullopt,
                          textDefect ? reason::kBadText : reason::kBadNumber);
        return;
    }
    std::string text;
    t.appendCompact(changes, text);
    plan.workspace = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// "seen": table -> row id -> {"at": stamp, "base": {...}}, and "utc_offset" in seconds.
// Entries that cannot be read are left out: their rows are stored as they come.
void planSeen(Plan& plan, const json::Tape& t, std::uint32_t root) {
    if (const std::uint32_t offset = t.member(root, "utc_offset");
        offset && t[offset].kind == json::Kind::Number && t[offset].integer && !t[offset].bad) {
        const qint64 seconds = QByteArray::fromStdString(std::string(t.raw(offset))).toLongLong();
        if (seconds >= -14 * 3600 && seconds <= 14 * 3600) plan.utcOffset = seconds;
    }
    const std::uint32_t seen = section(t, root, "seen", json::Kind::Object);
    if (!seen) return;
    forMembers(t, seen, [&](std::uint32_t k, std::uint32_t v) {
        if (t[k].bad || t[v].kind != json::Kind::Object) return;
        const std::string table = t.text(k);
        forMembers(t, v, [&](std::uint32_t idNode, std::uint32_t entry) {
            if (t[idNode].bad || t[entry].kind != json::Kind::Object) return;
            const std::uint32_t at = t.member(entry, "at");
            if (!at || t[at].kind != json::Kind::String || t[at].bad) return;
            Seen s{t.text(at), {}};
            const std::uint32_t base = t.member(entry, "base");
            if (base && t[base].kind == json::Kind::Object && !t.anyBad(base))
                t.appendCompact(base, s.base);
            plan.seen.emplace(table + '/' + t.text(idNode), std::move(s));
        });
    });
}

// Decodes and writes the files to temporary names beside their final place; the store
// moves them into place after the commit.
void planFiles(Plan& plan, const json::Tape& t, std::uint32_t root, const QString& dir) {
    const std::uint32_t files = section(t, root, "files", json::Kind::Object);
    if (!files) return;
    constexpr auto kMaxEncoded = std::size_t((kMaxFileBytes + 2) / 3 * 4);
    forMembers(t, files, [&](std::uint32_t k, std::uint32_t v) {
        if (t[k].bad || !push::isUlid(t.raw(k))) {
            plan.problems.add(kAttachments, t, k, reason::kBadId);
            return;
        }
        const std::string id(t.raw(k));
        if (t[v].kind != json::Kind::String || t[v].bad || t[v].escaped) {
            plan.problems.add(kAttachments, id, reason::kBadFile);
            return;
        }
        const std::string_view encoded = t.raw(v);
        if (encoded.size() > kMaxEncoded) {
            plan.problems.add(kAttachments, id, reason::kTooLarge);
            return;
        }
        const auto decoded =
            QByteArray::fromBase64Encoding(QByteArray(encoded.data(), qsizetype(encoded.size())),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            plan.problems.add(kAttachments, id, reason::kBadFile);
            return;
        }
        const QByteArray& bytes = decoded.decoded;
        if (bytes.size() > kMaxFileBytes) {
            plan.problems.add(kAttachments, id, reason::kTooLarge);
            return;
        }
        QDir().mkpath(dir);
        const QString temp = dir + QLatin1Char('/') + QString::fromStdString(id) +
                             QStringLiteral(".part-") + crypto::randomToken(6);
        QFile f(temp);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            QFile::remove(temp);
            throw std::runtime_error("cannot write attachment");
        }
        plan.files.push_back({id, temp, qint64(bytes.size()), crypto::sha256Hex(bytes)});
    });
}

} // namespace

void planPush(Plan& plan, const json::Tape& t, qint64 workspaceId, bool doctor,
              const Members& members, const QString& filesDir) {
    planSeen(plan, t, 0);
    planRows(plan, t, 0, workspaceId, doctor, members);
    planDeletions(plan, t, 0, doctor);
    planWorkspace(plan, t, 0, doctor);
    planFiles(plan, t, 0, filesDir);
}

} // namespace push
