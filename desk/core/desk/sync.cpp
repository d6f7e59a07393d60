// The synchronisation run: one at a time with at most one repetition, the loop that decides
// when to run, the push of local changes and the sync log.
#include "desk/core/desk/desk.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/row_snapshot.h"
#include "desk/core/desk/sync_conflicts.h"
#include "desk/core/desk/sync_labels.h"
#include "desk/core/desk/sync_run.h"
#include "desk/core/schema/schema.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <QUtf8StringView>
#include <cmath>

namespace {

constexpr int kLoopMs = 10'000;
// The cadence of the loop: a synchronisation is due this long after the last success, longer
// once the user has been idle, and sooner again while offline.
constexpr qint64 kIdleAfterSeconds = 300;
constexpr qint64 kDueSeconds = 30;
constexpr qint64 kDueIdleSeconds = 120;
constexpr qint64 kRetryOfflineSeconds = 20;
// Notices are asked again after this long, or after the idle interval when idle.
constexpr qint64 kNoticesEverySeconds = 55;
// Rows of one table in one push. Rounds are large because each costs a request, a pull of
// what changed meanwhile and a transaction on both sides: a clinic imported from a
// spreadsheet (a hundred thousand patients) leaves in 25 of them.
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

} // namespace

// ---- run control ---------------------------------------------------------------------------

QCoro::Task<void> Desk::syncNow() {
    if (!m_api || m_stage == Stage::setup) co_return;
    if (m_inFlight) {
        m_again = true;
        const std::shared_ptr<SyncRun> run = m_inFlight;
        if (!run->done) co_await qCoro(run.get(), &SyncRun::finished);
        co_return;
    }
    const auto run = std::make_shared<SyncRun>();
    m_inFlight = run;
    co_await _sync();
    m_inFlight.reset();
    run->done = true;
    Q_EMIT run->finished();
}

QCoro::Task<void> Desk::_sync() {
    m_syncState = SyncState::syncing;
    Q_EMIT changed();
    bool ok = false;
    try {
        do {
            m_again = false;
            co_await _push();
            co_await _pull();
        } while (m_again);
        ok = true;
    } catch (const ApiError& e) {
        if (e.status() == 401) {
            _unlinked();
        } else if (e.status() == 403 && e.body() &&
                   text(e.body()->value(QStringLiteral("reason"))) ==
                       QLatin1String("member_inactive")) {
            // The server no longer serves this device: the member who governs it was
            // stopped. The workstation locks out the way it does when the pulled members
            // show the signed-in member inactive.
            m_syncState = SyncState::error;
            m_syncMessage = e.message();
            m_syncLog.add(QStringLiteral("error"), e.message());
            _lockOut();
        } else {
            m_syncState = e.offline() ? SyncState::offline : SyncState::error;
            m_syncMessage = e.message();
            if (!m_lastSync) m_lastSync = QDateTime::currentDateTime();
            if (!e.offline()) m_syncLog.add(QStringLiteral("error"), e.message());
        }
    } catch (const std::exception& e) {
        m_syncState = SyncState::error;
        m_syncMessage = QStringLiteral("تعذّرت المزامنة: ") + QString::fromUtf8(e.what());
        m_syncLog.add(QStringLiteral("error"), QString::fromUtf8(e.what()));
    }

    if (ok) {
        m_syncState = SyncState::idle;
        m_syncMessage.reset();
        m_lastSync = QDateTime::currentDateTime();
        m_db->put(kv::lastSync, m_lastSync->toString(Qt::ISODateWithMs));
        const qint64 idle = m_lastActivity.secsTo(QDateTime::currentDateTime());
        const qint64 interval = idle < kIdleAfterSeconds ? kNoticesEverySeconds : kDueIdleSeconds;
        if (!m_noticesAt || m_noticesAt->secsTo(QDateTime::currentDateTime()) > interval)
            co_await loadNotices();
        const QList<Hook> hooks = m_hooks;
        for (const Hook& hook : hooks) {
            try {
                co_await hook();
            } catch (...) {
                // A failing hook never fails the synchronisation or the hooks after it.
            }
        }
    }
    m_pending = m_db->pending();
    Q_EMIT changed();
}

QCoro::Task<void> Desk::firstSync() {
    m_pullProgress = 0.0;
    m_pullLabel = QStringLiteral("تجهيز البيانات…");
    Q_EMIT changed();
    try {
        co_await _pull(true);
    } catch (...) {
        m_pullProgress.reset();
        m_pending = m_db->pending();
        Q_EMIT changed();
        throw;
    }
    co_await loadNotices();
    m_pullProgress.reset();
    m_lastSync = QDateTime::currentDateTime();
    m_db->put(kv::lastSync, m_lastSync->toString(Qt::ISODateWithMs));
    m_syncState = SyncState::idle;
    m_syncMessage.reset();
    m_pending = m_db->pending();
    m_stage = Stage::ready;
    startLoop();
    Q_EMIT changed();
}

void Desk::startLoop() {
    if (!m_loopTimer) {
        m_loopTimer = new QTimer(this);
        m_loopTimer->setInterval(kLoopMs);
        connect(m_loopTimer, &QTimer::timeout, this, [this] { _tick(); });
    }
    m_loopTimer->start();
    disconnect(m_changeHook);
    m_changeHook = connect(m_db.get(), &LocalDb::changed, this, [this] { _onLocalChange(); });
    syncNow();
    checkUpdate();
    backup();
}

void Desk::stopLoop() {
    if (m_loopTimer) m_loopTimer->stop();
    if (m_changeTimer) m_changeTimer->stop();
    disconnect(m_changeHook);
    m_changeHook = {};
}

void Desk::_tick() {
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 idle = m_lastActivity.secsTo(now);
    if (m_lastSync) {
        const qint64 since = m_lastSync->secsTo(now);
        const qint64 interval = idle >= kIdleAfterSeconds ? kDueIdleSeconds : kDueSeconds;
        if (since < interval) {
            if (m_syncState != SyncState::offline) return;
            if (since < kRetryOfflineSeconds) return;
        }
    }
    syncNow();
}

void Desk::_unlinked() {
    stopLoop();
    m_syncState = SyncState::error;
    m_syncMessage = QStringLiteral("انتهى ربط هذا الجهاز من الموقع. اربطه من جديد.");
    _forgetLink();
    m_stage = Stage::setup;
    Q_EMIT changed();
}

// ---- sync log ------------------------------------------------------------------------------

void Desk::clearLog() {
    m_syncLog.clear();
    Q_EMIT changed();
}

// ---- push ----------------------------------------------------------------------------------

namespace {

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
    for (const char ch : utf8) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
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
            if (u < 0x20) {
                out += "\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 0xf];
            } else {
                out += ch;
            }
        }
    }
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
    [[nodiscard]] QByteArray object() const {
        QByteArray out = "{";
        for (const auto& [n, text] : lists) {
            if (out.size() > 1) out += ',';
            out += quoted(n) + ":[" + text + ']';
        }
        return out + '}';
    }
};

} // namespace

QCoro::Task<void> Desk::_push() {
    struct Sent {
        QString table;
        QString id;
        QByteArray snapshot; // the stored row as it was read
        SyncConflicts::Version version;
    };
    QList<Sent> sent;
    SyncConflicts::Seen seen;
    Lists tables; // in the table order, the order the server applies them
    Lists children;
    QByteArray files;
    qint64 rowBytes = 0;
    qint64 fileBytes = 0;
    bool full = false;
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
        };
        QList<Read> rows;
        rows.reserve(kPushBatch);
        m_db->each(QStringLiteral("SELECT ") + t.columns.join(QLatin1Char(',')) +
                       QStringLiteral(" FROM ") + t.name +
                       QStringLiteral(" WHERE _dirty > 0 LIMIT ") + QString::number(kPushBatch),
                   [&](const LocalDb::Cells& cells) {
                       Read read{{}, cellsJson(cells, columns), RowSnapshot::of(cells, columns)};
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
        }
        // More rows wait past the batch; held attachments alone do not count, or a full batch
        // of them would repeat the push for ever.
        if (rows.size() >= kPushBatch && (!carriesFiles || sent.size() > sentBefore)) full = true;
    }
    // Every table with a waiting child list is named even when empty: the server replaces
    // a sent parent's children with the list given.
    for (const TableDef& t : Schema::forKind())
        for (const Sent& e : sent)
            if (e.table == t.name) {
                for (const auto& [child, fk] : t.children) {
                    bool named = false;
                    for (const auto& [n, text] : children.lists)
                        named = named || n == child;
                    if (!named) children.lists.append({child, QByteArray()});
                }
                break;
            }

    const Rows deletions =
        m_db->q(QStringLiteral("SELECT table_name, row_id FROM _deletions LIMIT ") +
                QString::number(kPushDeletions));
    if (deletions.size() >= kPushDeletions) full = true;
    const QString changesKey = kv::workspaceChanges;
    const std::optional<QString> changesText = m_db->get(changesKey);
    const auto wsChanges = m_db->getJson(changesKey);
    const bool wsPending = wsChanges && !wsChanges->isEmpty();
    // Workspace settings travel on their own when no row is waiting.
    if (sent.isEmpty() && deletions.isEmpty() && !wsPending) co_return;

    QJsonArray deletionList;
    for (const Row& d : deletions)
        deletionList.append(
            QJsonObject{{QStringLiteral("table_name"), util::s(d.value("table_name"))},
                        {QStringLiteral("row_id"), util::s(d.value("row_id"))}});
    QByteArray body =
        "{\"tables\":" + tables.object() + ",\"children\":" + children.object() +
        ",\"deletions\":" + QJsonDocument(deletionList).toJson(QJsonDocument::Compact);
    // What each row's edit started from, and the local day's offset for queue numbers.
    body += ",\"seen\":" + seen.object() +
            ",\"utc_offset\":" + QByteArray::number(QDateTime::currentDateTime().offsetFromUtc());
    if (wsPending) body += ",\"workspace\":" + compact(*wsChanges);
    if (!files.isEmpty()) body += ",\"files\":{" + files + '}';
    body += '}';
    files.clear();

    if (!m_api) throw ApiError(QStringLiteral("هذا الجهاز غير مربوط بحساب."));
    const QString pushPath = QStringLiteral("push");
    const QJsonObject answer = co_await m_api->postRaw(pushPath, body);
    body.clear();

    // Settings changed again while the push was on its way stay for the next push.
    if (wsChanges && m_db->get(changesKey) == changesText)
        m_db->put(changesKey, std::nullopt);
    else if (wsChanges)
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
        Sent* sentRow = nullptr;
        for (Sent& e2 : sent)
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
        // One prepared statement per table, bound straight through SQLite: a round holds
        // thousands of rows.
        QHash<QString, QString> clearSql;
        for (const Sent& e : sent) {
            auto sql = clearSql.constFind(e.table);
            if (sql == clearSql.cend())
                sql = clearSql.insert(e.table, QStringLiteral("UPDATE ") + e.table +
                                                   QStringLiteral(" SET _dirty = 0 WHERE ") +
                                                   sameAsSent(*Schema::table(e.table)));
            int cleared = 0;
            const QByteArray id = e.id.toUtf8();
            m_db->bulk(*sql, [&](LocalDb::Bulk& b) {
                b.bindText(1, id);
                RowSnapshot::bind(b, e.snapshot, 2);
                b.step();
                cleared = b.changes();
            });
            const QString key = e.table + QLatin1Char('/') + e.id;
            if (cleared == 0 && !refused.contains(key) && !replaced.contains(key))
                editedSince.append(e.version);
            if (cleared == 1 && !refused.contains(key)) m_pushedSincePull[e.table] << e.id.toUtf8();
        }
        for (const Row& d : deletions)
            m_db->exec(QStringLiteral("DELETE FROM _deletions WHERE table_name = ? AND row_id = ?"),
                       {d.value(QStringLiteral("table_name")), d.value(QStringLiteral("row_id"))});
        SyncConflicts::keep(*m_db, editedSince);
    });
    // The rows the server kept instead of this workstation's copies come back now: they may
    // be older than the cursor, which a pull would not reach back to.
    SyncConflicts::settle(*m_db, m_syncLog, conflicts);
    if (full) m_again = true;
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
