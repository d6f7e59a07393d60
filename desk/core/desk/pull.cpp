// The pull: pages of changes after the stored cursor, the workspace context of the first
// page, and applying rows without overwriting local edits that are not yet pushed.
#include "desk/core/desk/desk.h"

#include "desk/core/desk/member_state.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/pulled_page.h"
#include "desk/core/desk/sync_labels.h"
#include "desk/core/schema/schema.h"
#include "desk/core/util/drug_search.h"
#include "desk/core/util/json_order.h"
#include "desk/core/util/money.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>

namespace {

// Rows stored in one piece, and how long one slice of a page's writes may take before the
// event loop gets a turn. A piece replacing rows that exist is many times slower than one
// adding new rows (the search index takes out the old texts), so a slice starts another
// piece only when the last one would still fit.
constexpr std::size_t kApplyPiece = 25;
constexpr qint64 kApplySliceNs = 8'000'000;

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
}

// A received value as SQLite stores it: flags as 1 or 0, objects and lists as JSON text.
QVariant storable(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (const auto w = receivedWhole(d)) return *w;
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QVariant();
    }
}

} // namespace

QCoro::Task<void> Desk::_pull(bool progress) {
    const std::optional<QString> cursor = m_db->get(kv::cursor);
    std::optional<QJsonObject> next;
    QString newCursor;
    int page = 0;
    // A pull interrupted after some pages (a failure, a closed program, a killed process)
    // continues from the page it reached, as long as it ran from the same cursor.
    if (const auto place = m_db->getJson(kv::pullPlace)) {
        const QJsonValue at = place->value(QStringLiteral("next"));
        if (text(place->value(QStringLiteral("since"))) == cursor.value_or(QString()) &&
            at.isObject()) {
            next = at.toObject();
            newCursor = text(place->value(QStringLiteral("cursor")));
            page = static_cast<int>(util::i(place->value(QStringLiteral("page")).toVariant()));
        } else {
            m_db->put(kv::pullPlace, std::nullopt);
        }
    }
    if (!m_api) throw ApiError(QStringLiteral("هذا الجهاز غير مربوط بحساب."));
    const QString changesPath = QStringLiteral("changes");
    const auto queryFor = [&cursor](const std::optional<QJsonObject>& from) {
        Api::Query query;
        if (cursor && !cursor->isEmpty()) query.append({QStringLiteral("since"), *cursor});
        if (from)
            query.append({QStringLiteral("resume"),
                          QString::fromUtf8(QJsonDocument(*from).toJson(QJsonDocument::Compact))});
        return query;
    };
    bool restarted = false;
    bool stored = false;
    // Whether a page brought anything the views show: rows, deletions, drugs or a context
    // that differs from the last one. A pull that brought nothing announces nothing.
    bool applied = false;
    int pagesThisRun = 0;
    // The request of the page after the one being stored: it travels while this one is
    // written, so the link and the disk work at the same time.
    Api::Reply ahead;
    const auto& tables = Schema::forKind();
    try {
        for (;;) {
            if (pagesThisRun >= kMaxPullPages)
                throw ApiError(QStringLiteral("لم ينتهِ التنزيل من الخادم بعد ") +
                                   QString::number(kMaxPullPages) +
                                   QStringLiteral(" صفحة. سيُتابَع في المزامنة التالية."),
                               std::nullopt, std::nullopt, false);
            if (!m_api) throw ApiError(QStringLiteral("هذا الجهاز غير مربوط بحساب."));
            Api::Reply reply =
                ahead ? std::move(ahead) : m_api->startGet(changesPath, queryFor(next));
            QNetworkReply* asked = reply.get();
            PulledPage pulled;
            pulled.expectEcho(&m_pushedSincePull);
            std::optional<ApiError> failure;
            try {
                QByteArray raw = co_await m_api->answerText(asked);
                if (!pulled.read(std::move(raw))) failure = Api::brokenAnswer();
            } catch (const ApiError& e) {
                failure = e;
            }
            reply.reset();
            if (failure) {
                // The server no longer holds the snapshot of the resumed pull: start it again
                // from the stored cursor, once. The rows already applied stay and are replaced.
                const bool restart = next && failure->status() == 409 && failure->body() &&
                                     text(failure->body()->value(QStringLiteral("reason"))) ==
                                         QLatin1String("restart");
                if (!restart || restarted) throw *failure;
                restarted = true;
                m_db->put(kv::pullPlace, std::nullopt);
                next.reset();
                newCursor.clear();
                page = 0;
                continue;
            }
            ++pagesThisRun;
            const QJsonObject& response = pulled.head();
            const QJsonValue nextValue = response.value(QStringLiteral("next"));
            const std::optional<QJsonObject> following =
                nextValue.isObject() ? std::optional(nextValue.toObject()) : std::nullopt;
            if (following && next && *following == *next)
                throw ApiError(
                    QStringLiteral("أعاد الخادم الصفحة نفسها من التنزيل. سنعيد المحاولة."),
                    std::nullopt, std::nullopt, true);
            if (following && pagesThisRun < kMaxPullPages)
                ahead = m_api->startGet(changesPath, queryFor(following));

            // The page is written in slices of a few milliseconds, each its own transaction,
            // with a turn of the event loop between them: the window stays responsive and a
            // write the user makes meanwhile is never part of the pull's transaction. The
            // place the pull reached is stored with the page's last slice, the finished
            // pull's cursor only with the last page; a pull stopped inside a page takes the
            // whole page again, and storing a row twice leaves it as it was.
            struct Piece {
                const TableDef* table;
                std::span<const std::uint32_t> rows; // in one of `lists`
            };
            QList<QList<std::uint32_t>> lists;
            QList<Piece> pieces;
            for (const TableDef& t : tables) {
                const std::span<const std::uint32_t> list =
                    lists.emplace_back(pulled.rowsOf(t.name));
                applied = applied || !list.empty();
                for (std::size_t from = 0; from < list.size(); from += kApplyPiece)
                    pieces.append(
                        {&t, list.subspan(from, std::min(kApplyPiece, list.size() - from))});
            }
            qsizetype done = 0;
            qint64 lastPieceNs = 0;
            bool contextDone = page != 0;
            for (;;) {
                bool finished = false;
                m_db->batch([&](LocalDb::Tx&) {
                    QElapsedTimer slice;
                    slice.start();
                    if (!contextDone) {
                        newCursor = text(response.value(QStringLiteral("cursor")));
                        applied = _contextChanged(response) || applied;
                        _context(response, pulled.raw());
                        contextDone = true;
                    }
                    for (bool first = true;
                         done < pieces.size() &&
                         (first || slice.nsecsElapsed() + lastPieceNs <= kApplySliceNs);
                         first = false) {
                        const qint64 pieceStart = slice.nsecsElapsed();
                        pulled.store(*m_db, *pieces[done].table, pieces[done].rows);
                        ++done;
                        lastPieceNs = slice.nsecsElapsed() - pieceStart;
                    }
                    if (done < pieces.size()) return;
                    finished = true;
                    if (following) {
                        m_db->putJson(
                            kv::pullPlace,
                            QJsonObject{{QStringLiteral("since"), cursor.value_or(QString())},
                                        {QStringLiteral("cursor"), newCursor},
                                        {QStringLiteral("page"), page + 1},
                                        {QStringLiteral("next"), *following}});
                    } else {
                        m_db->put(kv::pullPlace, std::nullopt);
                        if (!newCursor.isEmpty()) m_db->put(kv::cursor, newCursor);
                    }
                });
                stored = true;
                if (finished) break;
                QTimer turn;
                turn.setSingleShot(true);
                turn.start(0);
                co_await qCoro(&turn, &QTimer::timeout);
            }
            next = following;
            ++page;
            if (progress) {
                qsizetype position = tables.size();
                if (next) {
                    position = 0;
                    const QString at = text(next->value(QStringLiteral("table")));
                    for (qsizetype k = 0; k < tables.size(); ++k)
                        if (tables[k].name == at) position = k;
                }
                double p = double(position) / double(tables.size());
                p = std::min(1.0, std::max(p, std::min(page, 10) * 0.05));
                m_pullProgress = p;
                m_pullLabel = next ? SyncLabels::of(text(next->value(QStringLiteral("table"))))
                                   : QStringLiteral("آخر البيانات");
                Q_EMIT changed();
            }
            if (!next) break;
        }
    } catch (...) {
        // Pages stored before a failure are shown: views reload once for all of them.
        if (stored && applied) m_db->touch();
        // A context remembered from a page whose slice rolled back was never stored.
        m_contextPrint.clear();
        throw;
    }
    m_pushedSincePull.clear();
    // One notification for the whole pull: every view reloads once, after the last page.
    if (applied) m_db->touch();
}

void Desk::_lockOut() {
    if (m_user) {
        const QString email = text(m_user->value(QStringLiteral("email"))).trimmed().toLower();
        m_db->put(kv::passwordPrefix + email, std::nullopt);
    }
    const QString name = wsName();
    m_lockMessage = QStringLiteral("أُوقف دخولك إلى ") +
                    (name.isEmpty() ? QStringLiteral("العيادة") : name) +
                    QStringLiteral(". راجع الطبيب أو مالك الحساب.");
    lock();
}

// ---- the parts of a page's context that are plain data ----------------------------------

namespace {

// The exchange rates, kept whole as the page gives them.
void storeRates(LocalDb& db, const QJsonArray& rates) {
    db.putJson(QStringLiteral("rates"), QJsonObject{{QStringLiteral("list"), rates}});
}

// The drug catalogue's entries of this page, with their folded search texts.
void storeDrugs(LocalDb& db, const QJsonArray& drugs) {
    if (drugs.isEmpty()) return;
    db.batch([&](LocalDb::Tx&) {
        const QString sql = QStringLiteral(
            "INSERT OR REPLACE INTO drugs (id, name, generic_name, strength, form, form_label, "
            "manufacturer, barcode, pack_units, strip_units, price, rx_only, search, skey) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        QList<QVariantList> entries;
        entries.reserve(drugs.size());
        for (const QJsonValue& v : drugs) {
            const QJsonObject d = v.toObject();
            const QVariantMap entry = d.toVariantMap();
            const QJsonValue trade = d.value(QStringLiteral("trade_name"));
            const QString name = trade.isString() && !trade.toString().isEmpty()
                                     ? trade.toString()
                                     : text(d.value(QStringLiteral("name")));
            entries.append({text(d.value(QStringLiteral("id"))), name,
                            storable(d.value(QStringLiteral("generic_name"))),
                            storable(d.value(QStringLiteral("strength"))),
                            storable(d.value(QStringLiteral("form"))),
                            storable(d.value(QStringLiteral("form_label"))),
                            storable(d.value(QStringLiteral("manufacturer"))),
                            storable(d.value(QStringLiteral("barcode"))),
                            storable(d.value(QStringLiteral("pack_units"))),
                            storable(d.value(QStringLiteral("strip_units"))),
                            storable(d.value(QStringLiteral("price"))),
                            util::b(d.value(QStringLiteral("rx_only")).toVariant()) ? 1 : 0,
                            DrugSearch::searchOf(entry), DrugSearch::skeyOf(entry)});
        }
        db.execMany(sql, entries);
    });
}

// Rows the server deleted, in the synchronised tables only; rows changed here and not yet
// sent survive a deletion made on the server.
void applyDeletions(LocalDb& db, const QJsonArray& deletions) {
    QSet<QString> clinicTables;
    for (const TableDef& t : Schema::forKind())
        clinicTables.insert(t.name);
    for (const QJsonValue& v : deletions) {
        const QJsonObject d = v.toObject();
        const QString table = text(d.value(QStringLiteral("table_name")));
        const TableDef* def = clinicTables.contains(table) ? Schema::table(table) : nullptr;
        if (!def) continue;
        db.exec(QStringLiteral("DELETE FROM ") + def->name +
                    QStringLiteral(" WHERE id = ? AND _dirty = 0"),
                {text(d.value(QStringLiteral("row_id")))});
    }
}

} // namespace

// ---- the parts of a page's context that are the Desk's own state ---------------------------

void Desk::_storeWorkspace(const QJsonValue& workspace) {
    if (workspace.isObject()) {
        m_workspace = workspace.toObject();
        // Settings changed here and not yet sent keep their local values.
        const auto unsent = m_db->getJson(kv::workspaceChanges).value_or(QJsonObject{});
        for (auto it = unsent.begin(); it != unsent.end(); ++it)
            m_workspace.insert(it.key(), it.value());
    }
    m_db->putJson(kv::workspace, m_workspace);
    m_db->setWorkspaceId(util::i(m_workspace.value(QStringLiteral("id")).toVariant()));
}

void Desk::_storeAccount(const QJsonValue& account, QByteArrayView raw) {
    if (!account.isObject()) return;
    m_account = account.toObject();
    // The methods are offered in the account's own order, which the parsed object loses.
    const QStringList order =
        util::jsonKeyOrder(raw, {QStringLiteral("account"), QStringLiteral("payment_methods")});
    if (!order.isEmpty())
        m_account.insert(QStringLiteral("payment_methods_order"),
                         QJsonArray::fromStringList(order));
    m_db->putJson(kv::account, m_account);
}

void Desk::_storeMembers(const QJsonArray& members) {
    m_members.clear();
    QJsonArray memberList;
    for (const QJsonValue& m : members) {
        m_members << m.toObject();
        memberList.append(m.toObject());
    }
    m_db->putJson(kv::members, QJsonObject{{QStringLiteral("list"), memberList}});
}

void Desk::_checkAccess() {
    if (!m_user || m_stage != Stage::ready || m_members.isEmpty()) return;
    const QString userId = text(m_user->value(QStringLiteral("id")));
    const QJsonObject* me = nullptr;
    for (const auto& m : m_members)
        if (text(m.value(QStringLiteral("id"))) == userId) me = &m;
    if (!me || members::inactive(me->value(QStringLiteral("is_active")))) _lockOut();
}

bool Desk::_contextChanged(const QJsonObject& page) {
    if (!page.value(QStringLiteral("drugs")).toArray().isEmpty() ||
        !page.value(QStringLiteral("deletions")).toArray().isEmpty())
        return true;
    QJsonObject context;
    for (const QString& key : {QStringLiteral("workspace"), QStringLiteral("account"),
                               QStringLiteral("members"), QStringLiteral("rates")})
        context.insert(key, page.value(key));
    QByteArray print = QJsonDocument(context).toJson(QJsonDocument::Compact);
    if (print == m_contextPrint) return false;
    m_contextPrint = std::move(print);
    return true;
}

void Desk::_context(const QJsonObject& page, QByteArrayView raw) {
    _storeWorkspace(page.value(QStringLiteral("workspace")));
    _storeAccount(page.value(QStringLiteral("account")), raw);
    // Amounts are shown in the currency the workspace now names.
    Money::setCurrency(currency());
    _storeMembers(page.value(QStringLiteral("members")).toArray());
    // Only after the new member list: a member who left or was stopped is locked out.
    _checkAccess();
    storeRates(*m_db, page.value(QStringLiteral("rates")).toArray());
    storeDrugs(*m_db, page.value(QStringLiteral("drugs")).toArray());
    applyDeletions(*m_db, page.value(QStringLiteral("deletions")).toArray());
}
