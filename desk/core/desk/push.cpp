// The push: rounds of locally changed rows with their children, hard deletions, attached
// files and workspace-setting changes, and what the server's answer does to the rows sent.
#include "desk/core/desk/desk.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/row_snapshot.h"
#include "desk/core/desk/sync_conflicts.h"
#include "desk/core/desk/sync_labels.h"
#include "desk/core/schema/schema.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>
#include <QUtf8StringView>
#include <cmath>
#include <utility>

namespace {

// Rows of one table in one push. Rounds are large because each costs a request and a
// transaction on both sides: a clinic imported from a spreadsheet (a hundred thousand
// patients) leaves in 25 of them.
constexpr int kPushBatch = 4000;
constexpr int kPushDeletions = 2000; // deletions in one push
// The encoded size of one push's rows (4,000 patients are about 1.4 MiB) and of its files. The
// first row and the first file of a push always go, so one push stays under these plus a single
// file of the largest size accepted (20 MiB, 26.7 MiB in Base64).
constexpr qint64 kPushRowBytes = 8LL * 1024 * 1024;
constexpr qint64 kPushFileBytes = 8LL * 1024 * 1024;
constexpr qint64 kMaxFile = 20LL * 1024 * 1024;

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
}

// A stored row as the server receives it: without the dirty mark and without nulls.
QJsonObject rowJson(const Row& row) {
    QJsonObject out;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.value().isNull() || it.key() == QLatin1String("_dirty")) continue;
        out.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    return out;
}

// The condition that a row is still exactly as a push read it: its id first, then its
// cells (RowSnapshot). Text that is not valid UTF-8 reads back into the program changed, so
// comparing the program's copy with the stored row would never match; the snapshot keeps
// SQLite's own bytes.
QString sameAsSent(const TableDef& t) {
    return QStringLiteral("id = ?1 AND _dirty > 0 AND ") + RowSnapshot::matches(t, 2);
}

// Why the local copy of an attachment cannot go with its row; nullopt when it can, and
// when no copy is registered here: a row that came from the server (and was edited here)
// has its file there already.
std::optional<QString> copyProblem(LocalDb& db, const QString& id) {
    const auto path = db.get(kv::filePrefix + id);
    if (!path || path->isEmpty()) return std::nullopt;
    const QFileInfo info(*path);
    if (!info.isFile()) return QStringLiteral("نسخته على هذا الجهاز لم تعد موجودة");
    if (info.size() > kMaxFile) return QStringLiteral("نسخته على هذا الجهاز صارت أكبر من 20 ميغا");
    if (!info.isReadable()) return QStringLiteral("تعذّرت قراءة نسخته على هذا الجهاز");
    return std::nullopt;
}

// The log text of an attachment row held back: it names the record the file belongs to by
// the number people see (a patient's file number), isolated so it keeps its direction.
QString heldText(LocalDb& db, const QString& table, const Row& row, const QString& why) {
    QString owner;
    if (const auto ref = SyncLabels::ownerOf(table)) {
        const auto numbered = Schema::numbered(ref->table);
        const QString ownerId = util::s(row.value(ref->column));
        const auto found = numbered && !ownerId.isEmpty()
                               ? db.one(QStringLiteral("SELECT ") + numbered->column +
                                            QStringLiteral(" AS n FROM ") + ref->table +
                                            QStringLiteral(" WHERE id = ?"),
                                        {ownerId})
                               : std::nullopt;
        if (found && !found->value(QStringLiteral("n")).isNull())
            owner = QStringLiteral(" من ") + numbered->label + QStringLiteral(" رقم ") +
                    QChar(0x2066) + util::s(found->value(QStringLiteral("n"))) + QChar(0x2069);
    }
    return QStringLiteral("لم يُرسل ملف مرفق") + owner + QStringLiteral(": ") + why +
           QStringLiteral("، فبقي بانتظار الإرسال حتى يعود أو يُحذف.");
}

void holdBack(SyncLog& log, LocalDb& db, const QString& table, const Row& row, const QString& why) {
    const QString id = util::s(row.value(QStringLiteral("id")));
    const QString msg = heldText(db, table, row, why);
    // Every synchronisation meets the row again; the log names it once.
    for (const QJsonObject& e : log.entries())
        if (e.value(QStringLiteral("id")).toString() == id &&
            e.value(QStringLiteral("text")).toString() == msg)
            return;
    log.add(QStringLiteral("error"), msg, table, id);
}

// A JSON string of UTF-8 text, escaped as Qt's writer escapes it. Text that is not valid
// UTF-8 goes as Qt reads it, each bad sequence a replacement character.
void appendString(QByteArray& out, QByteArrayView utf8) {
    QByteArray fixed;
    if (!QUtf8StringView(utf8).isValidUtf8()) {
        fixed = QString::fromUtf8(utf8).toUtf8();
        utf8 = fixed;
    }
    static const char* const kHex = "0123456789abcdef";
    out += '"';
    // Runs of characters that need no escape are copied whole.
    const char* run = utf8.data();
    const char* const end = run + utf8.size();
    for (const char* at = run; at < end; ++at) {
        const auto u = static_cast<unsigned char>(*at);
        if (u >= 0x20 && u != '"' && u != '\\') continue;
        out.append(run, at - run);
        run = at + 1;
        switch (*at) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        }
    }
    out.append(run, end - run);
    out += '"';
}

// The JSON of a stored row as the server receives it (rowJson's text), written straight
// from the database's cells: the columns of `columns` in order, nulls left out.
QByteArray cellsJson(const LocalDb::Cells& cells, int columns) {
    QByteArray out;
    out.reserve(512);
    out += '{';
    for (int c = 0; c < columns; ++c) {
        const LocalDb::Cells::Kind kind = cells.kind(c);
        if (kind == LocalDb::Cells::Kind::null) continue;
        if (out.size() > 1) out += ',';
        out += '"';
        out += cells.name(c);
        out += "\":";
        switch (kind) {
        case LocalDb::Cells::Kind::integer:
            out += QByteArray::number(cells.integer(c));
            break;
        case LocalDb::Cells::Kind::real: {
            const double d = cells.real(c);
            out += std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest)
                                    : QByteArray("null");
            break;
        }
        default:
            appendString(out, cells.text(c));
        }
    }
    out += '}';
    return out;
}

QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray quoted(const QString& s) {
    // A JSON string: the array's text without its brackets.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// `"name":[items]` members of a JSON object, in the order they are first given.
struct Lists {
    QList<QPair<QString, QByteArray>> lists;
    void add(const QString& name, const QByteArray& item) {
        for (auto& [n, text] : lists)
            if (n == name) {
                text += ',';
                text += item;
                return;
            }
        lists.append({name, item});
    }
    // Appends the object to `out` in place: the lists of a round are megabytes, which a
    // text built apart and then joined would copy again at every step.
    void appendTo(QByteArray& out) const {
        out += '{';
        bool first = true;
        for (const auto& [n, text] : lists) {
            if (!first) out += ',';
            first = false;
            out += quoted(n);
            out += ":[";
            out += text;
            out += ']';
        }
        out += '}';
    }
};

// Waits until a request's body has left, or the request ended. Qt hands a body to its
// network thread through this thread's event loop, piece by piece: a body still leaving
// while this thread reads the next round and pulls would wait for every turn of the loop.
QCoro::Task<void> untilSent(QNetworkReply* reply) {
    if (!reply || reply->isFinished()) co_return;
    QTimer out;
    out.setSingleShot(true);
    const auto go = [&out] { out.start(0); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, &out,
                     [&out](qint64 sent, qint64 total) {
                         if (sent >= total) out.start(0);
                     });
    QObject::connect(reply, &QNetworkReply::finished, &out, go);
    QObject::connect(reply, &QObject::destroyed, &out, go);
    co_await qCoro(&out, &QTimer::timeout);
}

} // namespace

// One push request: what it sends, and what its answer needs to settle the rows it sent.
struct Desk::PushRound {
    struct Sent {
        QString table;
        QString id;
        QByteArray snapshot; // the stored row as it was read
        SyncConflicts::Version version;
    };
    QList<Sent> sent;
    // Per table, the rowid of the last row sent: a round read while this one travels starts
    // after it, so no row is in two requests at once.
    QHash<QString, qint64> reached;
    Rows deletions;
    std::optional<QString> changesText; // the workspace changes as read, to tell later edits
    std::optional<QJsonObject> wsChanges;
    bool full = false; // more waits than one request takes
    QByteArray body;
    Api::Reply reply; // while the round travels
};

std::shared_ptr<Desk::PushRound> Desk::_readPush(const PushRound* travelling) {
    auto round = std::make_shared<PushRound>();
    QList<PushRound::Sent>& sent = round->sent;
    bool& full = round->full;
    SyncConflicts::Seen seen;
    Lists tables; // in the table order, the order the server applies them
    Lists children;
    QByteArray files;
    qint64 rowBytes = 0;
    qint64 fileBytes = 0;
    for (const TableDef& t : Schema::forKind()) {
        if (rowBytes >= kPushRowBytes) {
            full = true;
            break;
        }
        // The rows are read straight from the database into the text they are sent as: a
        // round of a whole imported clinic is thousands of rows, which as Rows and JSON
        // objects cost more than the server takes to store them. Of each row a Row keeps
        // only what the steps below read: its id, its stamp and merged groups (the version
        // sent) and, for rows with files, every column.
        const bool carriesFiles = t.name == m_product.filesTable;
        const int columns = int(t.columns.size());
        QList<bool> kept(columns, carriesFiles);
        for (int c = 0; c < columns; ++c) {
            const QString& name = t.columns[c];
            kept[c] = kept[c] || name == QLatin1String("id") || name == QLatin1String("updated_at");
            for (const QStringList& group : Schema::mergedGroups(t.name))
                kept[c] = kept[c] || group.contains(name);
        }
        struct Read {
            Row row;
            QByteArray item;
            QByteArray snapshot;
            qint64 rowid = 0;
        };
        QList<Read> rows;
        rows.reserve(kPushBatch);
        // While an earlier round of this table travels, its rows are still marked: this one
        // takes the rows after it, in the order of their rowids.
        const auto after = travelling ? travelling->reached.constFind(t.name)
                                      : QHash<QString, qint64>::const_iterator();
        const QString from = travelling && after != travelling->reached.cend()
                                 ? QStringLiteral(" AND rowid > ") + QString::number(*after) +
                                       QStringLiteral(" ORDER BY _dirty, rowid")
                                 : QString();
        m_db->each(QStringLiteral("SELECT ") + t.columns.join(QLatin1Char(',')) +
                       QStringLiteral(", rowid FROM ") + t.name +
                       QStringLiteral(" WHERE _dirty > 0") + from + QStringLiteral(" LIMIT ") +
                       QString::number(kPushBatch),
                   [&](const LocalDb::Cells& cells) {
                       Read read{{},
                                 cellsJson(cells, columns),
                                 RowSnapshot::of(cells, columns),
                                 cells.integer(columns)};
                       for (int c = 0; c < columns; ++c)
                           if (kept[c]) read.row.insert(t.columns[c], cells.value(c));
                       rows.append(std::move(read));
                   });
        if (rows.isEmpty()) continue;
        seen.load(*m_db, t.name);
        const qsizetype sentBefore = sent.size();
        for (const Read& read : rows) {
            const Row& r = read.row;
            const QString id = util::s(r.value(QStringLiteral("id")));
            // An attachment row never leaves without its file: the server would hold a row
            // whose file nobody has. It stays pending here, and the log says which one, once.
            const std::optional<QString> held =
                carriesFiles ? copyProblem(*m_db, id) : std::nullopt;
            if (held) {
                holdBack(m_syncLog, *m_db, t.name, r, *held);
                continue;
            }
            const QByteArray& item = read.item;
            QList<QPair<QString, QByteArray>> kids;
            qint64 cost = item.size() + 1;
            for (const auto& [child, fk] : t.children)
                for (const Row& c :
                     m_db->q(QStringLiteral("SELECT * FROM ") + child + QStringLiteral(" WHERE ") +
                                 fk + QStringLiteral(" = ?"),
                             {id})) {
                    kids.append({child, compact(rowJson(c))});
                    cost += kids.last().second.size() + 1;
                }
            // Rows and files have budgets of their own, so a pile of scans never holds back
            // the ordinary rows; the first item of each always goes, so a single file up to
            // the largest accepted still leaves, alone.
            if (!sent.isEmpty() && rowBytes + cost > kPushRowBytes) {
                full = true;
                break;
            }
            QByteArray file;
            if (carriesFiles) {
                file = _fileText(id);
                if (file.isEmpty() &&
                    !m_db->get(kv::filePrefix + id).value_or(QString()).isEmpty()) {
                    const QString why = copyProblem(*m_db, id).value_or(
                        QStringLiteral("تعذّرت قراءة نسخته على هذا الجهاز"));
                    holdBack(m_syncLog, *m_db, t.name, r, why);
                    continue;
                }
                if (fileBytes > 0 && fileBytes + file.size() > kPushFileBytes) {
                    full = true;
                    break;
                }
            }
            rowBytes += cost;
            tables.add(t.name, item);
            for (const auto& [child, text] : kids)
                children.add(child, text);
            if (!file.isEmpty()) {
                fileBytes += file.size();
                if (!files.isEmpty()) files += ',';
                files += quoted(id) + ':' + file;
            }
            seen.add(t.name, id);
            sent.append({t.name, id, read.snapshot, SyncConflicts::sentVersion(t.name, r)});
            qint64& reached = round->reached[t.name];
            reached = std::max(reached, read.rowid);
        }
        // More rows wait past the batch; held attachments alone do not count, or a full batch
        // of them would repeat the push for ever.
        if (rows.size() >= kPushBatch && (!carriesFiles || sent.size() > sentBefore)) full = true;
    }
    // Every table with a waiting child list is named even when empty: the server replaces
    // a sent parent's children with the list given.
    for (const TableDef& t : Schema::forKind())
        for (const PushRound::Sent& e : sent)
            if (e.table == t.name) {
                for (const auto& [child, fk] : t.children) {
                    bool named = false;
                    for (const auto& [n, text] : children.lists)
                        named = named || n == child;
                    if (!named) children.lists.append({child, QByteArray()});
                }
                break;
            }

    // Deletions and settings go with a round read from the start: one read while another
    // travels takes rows only, and the run ends with a round read from the start.
    if (!travelling) {
        round->deletions =
            m_db->q(QStringLiteral("SELECT table_name, row_id FROM _deletions LIMIT ") +
                    QString::number(kPushDeletions));
        round->changesText = m_db->get(kv::workspaceChanges);
        round->wsChanges = m_db->getJson(kv::workspaceChanges);
    }
    const Rows& deletions = round->deletions;
    if (deletions.size() >= kPushDeletions) full = true;
    const std::optional<QJsonObject>& wsChanges = round->wsChanges;
    const bool wsPending = wsChanges && !wsChanges->isEmpty();
    // Workspace settings travel on their own when no row is waiting.
    if (sent.isEmpty() && deletions.isEmpty() && !wsPending) return nullptr;

    QJsonArray deletionList;
    for (const Row& d : deletions)
        deletionList.append(
            QJsonObject{{QStringLiteral("table_name"), util::s(d.value("table_name"))},
                        {QStringLiteral("row_id"), util::s(d.value("row_id"))}});
    QByteArray& body = round->body;
    const QByteArray seenObject = seen.object();
    body.reserve(rowBytes + files.size() + seenObject.size() + 64 * deletions.size() + 4096);
    body += "{\"tables\":";
    tables.appendTo(body);
    body += ",\"children\":";
    children.appendTo(body);
    body += ",\"deletions\":";
    body += QJsonDocument(deletionList).toJson(QJsonDocument::Compact);
    // What each row's edit started from, and the local day's offset for queue numbers.
    body += ",\"seen\":";
    body += seenObject;
    body += ",\"utc_offset\":";
    body += QByteArray::number(QDateTime::currentDateTime().offsetFromUtc());
    if (wsPending) {
        body += ",\"workspace\":";
        body += compact(*wsChanges);
    }
    if (!files.isEmpty()) {
        body += ",\"files\":{";
        body += files;
        body += '}';
    }
    body += '}';
    return round;
}

void Desk::_landPush(PushRound& round, const QJsonObject& answer) {
    QList<PushRound::Sent>& sent = round.sent;
    const Rows& deletions = round.deletions;
    // Settings changed again while the push was on its way stay for the next push.
    if (round.wsChanges && m_db->get(kv::workspaceChanges) == round.changesText)
        m_db->put(kv::workspaceChanges, std::nullopt);
    else if (round.wsChanges)
        m_again = true;

    for (const QJsonValue& v : answer.value(QStringLiteral("renumbered")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString table = text(e.value(QStringLiteral("table")));
        const auto rule = SyncLabels::renumbering(table);
        const TableDef* def = Schema::table(table);
        if (!rule || !def) continue;
        const QString id = text(e.value(QStringLiteral("id")));
        const qint64 number = util::i(e.value(QStringLiteral("number")).toVariant());
        // Whether the stored row is still exactly as sent (before the new number) or as sent
        // with the new number (after it).
        const QString stillSent =
            QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") + sameAsSent(*def);
        const QByteArray rowId = id.toUtf8();
        const auto holds = [&](const QByteArray& snapshot) {
            bool found = false;
            m_db->bulk(stillSent, [&](LocalDb::Bulk& b) {
                b.bindText(1, rowId);
                RowSnapshot::bind(b, snapshot, 2);
                found = b.step();
            });
            return found;
        };
        PushRound::Sent* sentRow = nullptr;
        for (PushRound::Sent& e2 : sent)
            if (e2.table == table && e2.id == id) sentRow = &e2;
        const bool unchanged = sentRow && holds(sentRow->snapshot);
        m_db->exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + rule->column +
                       QStringLiteral(" = ? WHERE id = ?"),
                   {number, id});
        // The new number is what the server holds: the row still counts as sent.
        if (sentRow) {
            SyncConflicts::renumber(sentRow->version, rule->column, number);
            const QByteArray renumbered = RowSnapshot::withInteger(
                sentRow->snapshot, int(def->columns.indexOf(rule->column)), number);
            if (unchanged && holds(renumbered)) sentRow->snapshot = renumbered;
        }
        m_syncLog.add(QStringLiteral("renumbered"),
                      rule->label + QStringLiteral(" أُعطي الرقم ") + QString::number(number) +
                          QStringLiteral(" لأن رقمه استُخدم على جهاز آخر"),
                      table, id);
    }
    QSet<QString> refused;
    for (const QJsonValue& v : answer.value(QStringLiteral("problems")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString table = text(e.value(QStringLiteral("table")));
        const QString id = text(e.value(QStringLiteral("id")));
        const QString reason = text(e.value(QStringLiteral("reason")));
        const QString msg = SyncLabels::refusal(table, reason);
        m_syncLog.add(QStringLiteral("rejected"), msg, table, id);
        // A column the server does not know is dropped; the row itself was stored.
        if (reason != QLatin1String("unknown_column"))
            refused.insert(table + QLatin1Char('/') + id);
    }
    // Rows another workstation changed too: the server kept one edit or merged both.
    const QJsonArray conflicts = answer.value(QStringLiteral("conflicts")).toArray();
    const QSet<QString> replaced = SyncConflicts::replaced(conflicts);

    // A dirty mark is cleared only where the row is still exactly as it was read: "updated_at"
    // has whole seconds, so an edit made in the same second as the read would otherwise be
    // taken for sent and never reach the server. A row the server refused is cleared the
    // same way: it is in the sync log as rejected, no longer counts as pending, keeps its
    // local content, and goes again only once it is changed here (which marks it dirty);
    // sent unchanged it would only be refused again.
    m_db->tx([&](LocalDb::Tx&) {
        // Rows edited again while they travelled, which the server took as sent.
        QList<SyncConflicts::Version> editedSince;
        // One prepared statement per table, bound straight through SQLite and looked up once
        // for all the rows of the table (which follow each other): a round holds thousands.
        const bool judged = !refused.isEmpty() || !replaced.isEmpty();
        for (qsizetype from = 0; from < sent.size();) {
            const QString table = sent[from].table;
            qsizetype to = from;
            while (to < sent.size() && sent[to].table == table)
                ++to;
            QSet<QByteArray>& echoes = m_pushedSincePull[table];
            const QString sql = QStringLiteral("UPDATE ") + table +
                                QStringLiteral(" SET _dirty = 0 WHERE ") +
                                sameAsSent(*Schema::table(table));
            m_db->bulk(sql, [&](LocalDb::Bulk& b) {
                for (qsizetype k = from; k < to; ++k) {
                    const PushRound::Sent& e = sent[k];
                    const QByteArray id = e.id.toUtf8();
                    b.bindText(1, id);
                    RowSnapshot::bind(b, e.snapshot, 2);
                    b.step();
                    const bool cleared = b.changes() == 1;
                    const QString key = judged ? table + QLatin1Char('/') + e.id : QString();
                    const bool wasRefused = judged && refused.contains(key);
                    if (!cleared && !wasRefused && !(judged && replaced.contains(key)))
                        editedSince.append(e.version);
                    if (cleared && !wasRefused) echoes << id;
                }
            });
            from = to;
        }
        for (const Row& d : deletions)
            m_db->exec(QStringLiteral("DELETE FROM _deletions WHERE table_name = ? AND row_id = ?"),
                       {d.value(QStringLiteral("table_name")), d.value(QStringLiteral("row_id"))});
        SyncConflicts::keep(*m_db, editedSince);
    });
    // The rows the server kept instead of this workstation's copies come back now: they may
    // be older than the cursor, which a pull would not reach back to.
    SyncConflicts::settle(*m_db, m_syncLog, conflicts);
    if (round.full) m_again = true;
}

QCoro::Task<void> Desk::_push() {
    // A backlog larger than one request leaves in rounds that overlap: while a full round
    // travels and the server stores it, the next round is read; once its answer is here the
    // next round leaves at once, and the answer is settled while that one travels. The
    // synchronisation pulls once the last round is settled (_sync).
    const std::shared_ptr<PushRound> previous = std::exchange(m_pushAhead, nullptr);
    const std::shared_ptr<PushRound> round = _readPush(previous.get());
    QJsonObject previousAnswer;
    if (previous) {
        QNetworkReply* asked = previous->reply.get();
        if (!m_api) throw ApiError(QStringLiteral("هذا الجهاز غير مربوط بحساب."));
        if (!asked) throw Api::brokenAnswer();
        previousAnswer = co_await m_api->answer(asked);
        previous->reply.reset();
        // The rounds that overlap carry rows only: one more round read from the start takes
        // the deletions, the settings and any row edited meanwhile behind the rounds.
        m_again = true;
    }
    if (round) {
        if (!m_api) throw ApiError(QStringLiteral("هذا الجهاز غير مربوط بحساب."));
        const QString pushPath = QStringLiteral("push");
        round->reply = m_api->startPost(pushPath, round->body);
        round->body.clear();
        if (round->full) {
            m_pushAhead = round;
            m_again = true;
            QNetworkReply* leaving = round->reply.get();
            co_await untilSent(leaving);
        }
    }
    if (previous) _landPush(*previous, previousAnswer);
    if (!round || round->full) co_return;
    QNetworkReply* asked = round->reply.get();
    const QJsonObject answer = co_await m_api->answer(asked);
    round->reply.reset();
    _landPush(*round, answer);
}

void Desk::_dropPushAhead() {
    // A round still travelling when the run failed is abandoned: its rows stay marked and go
    // again, as after any push whose answer was lost.
    m_pushAhead.reset();
}

QByteArray Desk::_fileText(const QString& id) {
    // Empty when no copy can be sent. The size is checked on the bytes read: the copy may
    // have grown since it was looked at.
    const auto path = m_db->get(kv::filePrefix + id);
    if (!path || path->isEmpty()) return {};
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.read(kMaxFile + 1);
    if (bytes.size() > kMaxFile) return {};
    return '"' + bytes.toBase64() + '"';
}
