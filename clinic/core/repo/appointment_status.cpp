// The appointment status table and the actions it allows.
#include "clinic/core/repo/appointment_status.h"

namespace Appt {

namespace {

// Answers questions about appointment statuses from two constant tables, one describing the
// statuses and one giving each action's target and permitted starting points. Stored codes enter
// through statusOf, and actionRow finds the rule for an action. The check in allowed, the refusal
// text and the offered menu entries read the same rule rows, so editing a row changes them
// together. Nothing here writes to an appointment; callers get an answer and act on it.
struct StatusRow {
    Status status;
    const char* code;
    const char16_t* label;
    int rank;
};

// Columns are status, stored code, label and rank. Ranks run from 0 for a patient in the room to 5
// for a cancelled appointment and do not follow the order of the rows. A new status needs a row
// here, or rowOf treats it as booked.
constexpr StatusRow kStatuses[] = {
    {Status::booked, "booked", u"محجوز", 2},       {Status::arrived, "arrived", u"في الانتظار", 1},
    {Status::inRoom, "in_room", u"عند الطبيب", 0}, {Status::done, "done", u"انتهى", 3},
    {Status::noShow, "no_show", u"لم يحضر", 4},    {Status::cancelled, "cancelled", u"ملغى", 5},
};

const StatusRow& rowOf(Status status) {
    for (const StatusRow& r : kStatuses)
        if (r.status == status) return r;
    // Fallback for a status without a row: the first one, booked. It keeps the returned reference
    // valid.
    return kStatuses[0];
}

// Which statuses each action may start from. Cancelling stops at a visit under way (the
// patient is with the doctor: the visit is finished, not cancelled), and at a done or an
// already cancelled appointment.
struct ActionRow {
    Action action;
    Status to;
    QList<Status> from;
    const char16_t* verb; // "لا يمكن " + verb
};

const QList<ActionRow>& actions() {
    // Built on the first call and kept until the program ends, so references returned by actionRow
    // stay valid.
    static const QList<ActionRow> table{
        {Action::arrive, Status::arrived, {Status::booked, Status::noShow}, u"تسجيل وصوله"},
        {Action::sendIn, Status::inRoom, {Status::arrived}, u"إدخاله للطبيب"},
        {Action::startVisit, Status::inRoom, {Status::arrived, Status::inRoom}, u"بدء معاينته"},
        {Action::finish, Status::done, {Status::arrived, Status::inRoom}, u"إنهاؤه"},
        {Action::noShow, Status::noShow, {Status::booked}, u"تسجيله «لم يحضر»"},
        {Action::cancel,
         Status::cancelled,
         {Status::booked, Status::arrived, Status::noShow},
         u"إلغاؤه"},
        {Action::rebook, Status::booked, {Status::noShow, Status::cancelled}, u"إعادته إلى محجوز"},
    };
    return table;
}

const ActionRow& actionRow(Action action) {
    for (const ActionRow& r : actions())
        if (r.action == action) return r;
    // An action without a row would get the rule of the first one, arrive, so a new action must be
    // added to the table as well.
    return actions().first();
}

} // namespace

// The match is exact, including case. An unknown code gives no value, and the callers choose their
// own answer: labelOf shows the raw code, rank puts it last and refusalFor refuses.
std::optional<Status> statusOf(const QString& code) {
    for (const StatusRow& r : kStatuses)
        if (code == QLatin1String(r.code)) return r.status;
    return std::nullopt;
}

QString code(Status status) {
    return QString::fromLatin1(rowOf(status).code);
}

QString label(Status status) {
    return QString::fromUtf16(rowOf(status).label);
}

QString labelOf(const QString& code) {
    const auto status = statusOf(code);
    return status ? label(*status) : code;
}

int rank(const QString& code) {
    const auto status = statusOf(code);
    // 9 lies above the table's highest rank, 5, so unknown codes sort after the known ones.
    return status ? rowOf(*status).rank : 9;
}

Status target(Action action) {
    return actionRow(action).to;
}

bool allowed(Action action, Status from) {
    const ActionRow& r = actionRow(action);
    // Being in the target status already is accepted too, so repeating an action is not refused:
    // finish on a done appointment passes although done is not among its starting points.
    return from == r.to || r.from.contains(from);
}

// No value means the action may go ahead. Otherwise the sentence is put together from the current
// label and the action's verb: cancel on a done appointment gives "الموعد انتهى، لا يمكن إلغاؤه."
std::optional<QString> refusalFor(Action action, const QString& code) {
    const auto from = statusOf(code);
    if (!from) return QStringLiteral("حالة الموعد غير معروفة.");
    if (allowed(action, *from)) return std::nullopt;
    return QStringLiteral("الموعد ") + label(*from) + QStringLiteral("، لا يمكن ") +
           QString::fromUtf16(actionRow(action).verb) + QLatin1Char('.');
}

// Two actions lead to the room, and this picks sendIn, not startVisit. Done has no answer although
// finish leads there, so a caller cannot finish an appointment just by choosing that status.
std::optional<Action> actionTo(Status to) {
    switch (to) {
    case Status::arrived:
        return Action::arrive;
    case Status::inRoom:
        return Action::sendIn;
    case Status::noShow:
        return Action::noShow;
    case Status::cancelled:
        return Action::cancel;
    case Status::booked:
        return Action::rebook;
    case Status::done:
        return std::nullopt;
    }
    return std::nullopt;
}

QList<Action> offered(Place place, Status status, bool doctor) {
    // Each place's entries in the order it shows them; an entry shows where the table lets
    // the status change (never on an appointment already in the entry's target status, but
    // continuing a visit under way, which starts from the room).
    QList<Action> order;
    switch (place) {
    case Place::queueCard:
        order = {Action::arrive, doctor ? Action::startVisit : Action::sendIn};
        break;
    case Place::queueMenu:
        order = {Action::noShow, Action::cancel, Action::rebook};
        break;
    case Place::gridMenu:
        order = {Action::arrive, doctor ? Action::startVisit : Action::sendIn, Action::noShow,
                 Action::cancel, Action::rebook};
        break;
    case Place::agendaList:
        order = {Action::arrive, doctor ? Action::startVisit : Action::sendIn, Action::noShow,
                 Action::cancel, Action::rebook};
        break;
    }
    QList<Action> out;
    // Tests the starting points directly rather than through allowed(), which would also let
    // through an entry whose target is the current status. On a queue card in the room, a doctor
    // gets startVisit because inRoom is listed for it, while others get nothing, since sendIn
    // starts only from arrived.
    for (Action a : order)
        if (actionRow(a).from.contains(status)) out << a;
    return out;
}

QString actionText(Action action, const QString& code) {
    switch (action) {
    case Action::arrive:
        return QStringLiteral("وصل");
    case Action::sendIn:
        return QStringLiteral("أدخله للطبيب");
    case Action::startVisit:
        // The only text that depends on the current status: a visit under way is continued, not
        // begun. An unknown code compares unequal to inRoom and gets the wording for a new visit.
        return statusOf(code) == Status::inRoom ? QStringLiteral("متابعة المعاينة")
                                                : QStringLiteral("أدخل للمعاينة");
    case Action::finish:
        return QStringLiteral("إنهاء الزيارة");
    case Action::noShow:
        return QStringLiteral("لم يحضر");
    case Action::cancel:
        return QStringLiteral("إلغاء الموعد");
    case Action::rebook:
        return QStringLiteral("إعادة إلى محجوز");
    }
    return {};
}

} // namespace Appt
