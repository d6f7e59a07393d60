// The clinic repository: business rules over the Desk's database. Patients and their file
// numbers, appointments and the day's queue, visits, prescriptions, invoices, payments and
// balances, and the working-day settings. Every write goes through LocalDb so that it is
// stamped, marked dirty and synchronised; numbers are taken inside the writing transaction.
#pragma once

#include "clinic/core/repo/allergy_rule.h"
#include "clinic/core/repo/appointment_status.h"
#include "clinic/core/repo/clinic_session.h"
#include "desk/core/db/local_db.h"
#include "desk/core/util/values.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>
#include <optional>
#include <stdexcept>

class Desk;

// A refused business operation; what() is the Arabic message shown to the user (UTF-8).
class ClinicError final : public std::runtime_error {
public:
    explicit ClinicError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

class Clinic final {
public:
    // Makes sure the patient search and drug suggestion indexes exist on the desk's database
    // (a large database completes them while the event loop runs).
    explicit Clinic(Desk& desk);
    // One repository per open clinic, shared by reference: never copied.
    Clinic(const Clinic&) = delete;
    Clinic& operator=(const Clinic&) = delete;

    [[nodiscard]] Desk& desk() const { return m_desk; }
    [[nodiscard]] LocalDb& db() const;
    // What views reload on: the database's change notice. Const, so nothing is read or
    // written through it; reads and writes go through this repository.
    [[nodiscard]] const LocalDb& changes() const { return db(); }
    // What the screens may know of the session.
    [[nodiscard]] ClinicSession session() const { return ClinicSession(m_desk); }
    // Whether the linked workspace has the optional module `code` (for example "dental").
    [[nodiscard]] bool has(const QString& code) const;

    // ---- settings and values (clinic.cpp) ----
    [[nodiscard]] int slotMinutes() const;
    // (start, end) of the working day in minutes after midnight.
    [[nodiscard]] QPair<int, int> hours() const;
    [[nodiscard]] QList<QPair<QString, QString>> methods() const;
    [[nodiscard]] QString methodLabel(const QString& code) const;
    [[nodiscard]] static QJsonObject vitals(const QVariant& value);
    [[nodiscard]] static QString vitalsLine(const QVariant& value);
    // Whole years at `today` (the current date when none); none for an unreadable date.
    [[nodiscard]] static std::optional<int> age(const QVariant& birthDate,
                                                std::optional<QDate> today = {});
    [[nodiscard]] static QString _utc(const QDateTime& t);

    // ---- patients (clinic_patients.cpp) ----
    // Inserts with the next file number when `id` is empty, else updates; returns the id.
    QString savePatient(const Row& fields, const QString& id = {});
    // The stored patient row `id` (also a deleted one); none when no row has the id.
    [[nodiscard]] std::optional<Row> patient(const QString& id) const;
    // Drug names for the prescription line's suggestions as `typed` reads.
    [[nodiscard]] Rows suggestDrugs(const QString& typed, int limit) const;
    [[nodiscard]] Rows searchPatients(const QString& text, int limit = 200);
    // The plain LIKE scan the index stands in for (kept for comparison in the bench).
    [[nodiscard]] Rows searchPatientsPlain(const QString& text, int limit = 200);

    // ---- editor rules (clinic_forms.cpp) ----
    // The nine stored values of the patient editor's fields (name, phone, birth, gender,
    // allergies, conditions, medications, address, notes), trimmed and checked: an age of one
    // to three digits becomes 1 January of that many years back. Throws ClinicError.
    [[nodiscard]] static Row patientValues(const Row& input, std::optional<QDate> today = {});
    // Inserts (sort 0) or updates a service with the editor's values; throws ClinicError
    // for a blank name.
    QString saveService(const Row& fields, const QString& id = {});
    // The service kind codes in the order the kind list offers them.
    [[nodiscard]] static QStringList serviceKinds();

    // ---- appointments (clinic_appointments.cpp) ----
    QString book(const QString& patientId, const QDateTime& start, const QString& notes = {},
                 const QString& serviceId = {}, const QString& source = QStringLiteral("phone"));
    QString walkIn(const QString& patientId);
    void arrive(const QString& id);
    void setStatus(const QString& id, const QString& status);
    struct Moved {
        std::optional<QString> clash;
        std::optional<QString> error;
    };
    Moved reschedule(const QString& id, const QDateTime& start, int minutes);
    [[nodiscard]] Rows day(const QDate& date);
    // The actions `place` offers the signed-in member for an appointment whose status is
    // `status` (the status table's, for a doctor or not); none for an unknown status.
    [[nodiscard]] QList<Appt::Action> offered(Appt::Place place, const QString& status) const;

    // ---- visits (clinic_visits.cpp) ----
    QString startVisit(const QString& patientId, const QString& apptId = {});
    void saveVisit(const QString& id, const Row& fields);
    // The stored fields of a visit from the texts typed on the visit screen (keys: the six
    // texts, the seven vital keys and follow_up_on): texts trimmed; `vitals` the JSON object
    // of the vitals that are not empty, in Latin digits; `follow_up_on` the typed date
    // (yyyy-M-d, "/" or "-", any digits) as yyyy-MM-dd, or none when it is no date.
    [[nodiscard]] static Row visitFields(const Row& typed);
    // bp_sys, bp_dia, pulse, temp, spo2, weight, sugar.
    [[nodiscard]] static const QStringList& vitalKeys();
    // The visit's texts, in the order the visit screen shows them.
    [[nodiscard]] static const QStringList& visitTextKeys();
    void finishVisit(const QString& id);
    void prescribe(const Row& visit, const Rows& lines, const QString& notes);

    // ---- allergies (clinic_allergies.cpp) ----
    // The classes of drugs the allergy check knows: the built-in ones with the clinic's
    // additions kept in the workspace settings under "allergy_classes".
    [[nodiscard]] QList<AllergyRule::DrugClass> allergyClasses() const;
    // Keeps `additions` (the form AllergyRule::withAdditions reads) as the clinic's own classes
    // in the workspace settings, sent to the clinic's other workstations with the next
    // synchronisation; an empty list takes them away. Doctors only. Throws ClinicError for an
    // entry that is not an object with a label and at least one name or ingredient.
    void setAllergyClasses(const QJsonArray& additions);
    // What prescription line `line` (drug_id, name) has to do with the allergies recorded as
    // `allergies`: the drug's ingredients are read from the catalogue by drug_id, or for a
    // typed name by the catalogue name it starts with. None when it concerns none.
    [[nodiscard]] std::optional<AllergyRule::Match> allergyMatch(const QString& allergies,
                                                                 const Row& line) const;

    // ---- money (clinic_money.cpp) ----
    QString charge(const QString& patientId, const Rows& lines, const QString& method,
                   std::optional<double> paid, const QString& visitId = {},
                   const QString& apptId = {}, double discount = 0);
    QString payment(const QString& patientId, double amount, const QString& method,
                    const QString& note = {});
    void _balance(LocalDb::Tx& tx, const QString& patientId);

    // ---- attachments (clinic_files.cpp) ----
    // The largest file a patient's file accepts: 20 MiB (a file of exactly this size is kept).
    static constexpr qint64 maxAttachmentBytes = 20LL * 1024 * 1024;
    // The MIME type recorded for an extension (jpg, jpeg, png, pdf, webp, any case); empty for
    // any other, which is not accepted.
    [[nodiscard]] static QString attachmentMime(const QString& extension);
    // The folder of this workstation's copies of attachments ("clinic-files" beside the
    // database), created when missing.
    [[nodiscard]] QString attachmentFolder() const;
    // The path of this workstation's copy of attachment `id`, when one is registered.
    [[nodiscard]] std::optional<QString> attachmentCopy(const QString& id) const;
    // The path of attachment `id` here, fetched from the server first when no copy is held;
    // throws when it cannot be had.
    [[nodiscard]] QCoro::Task<QString> attachmentPath(QString id) const;
    // Copies `file` into the attachment folder as <new id>.<extension>, registers the copy
    // under "file:" + id and records the cl_attachments row of `patientId`; returns the id.
    // Throws ClinicError (nothing stored) for a symbolic link, anything but a regular file, an
    // extension attachmentMime does not know, a file over the limit ("الملف أكبر من 20
    // ميغا."), an empty file, content whose first bytes are not those of its type (JPEG,
    // PNG, WebP, PDF), and a file that cannot be read or copied.
    QString addAttachment(const QString& patientId, const QString& file);

    // ---- who may do what (clinic.cpp) ----
    // The kinds of work the repository checks its caller for: any work needs a linked
    // workstation and an active signed-in member; billing needs `can("invoices")`; clinical
    // work (visits, prescriptions, medical reports) needs a doctor (owner or manager).
    enum class Work { records, billing, clinical };
    // Throws ClinicError with the Arabic reason when the signed-in member may not do `work`.
    void _require(Work work) const;
    // Throws ClinicError unless `patientId` names a patient that is not deleted.
    void _checkPatient(const QString& patientId) const;
    // Throws ClinicError unless the patient exists and the visit and appointment, when given,
    // exist and are that patient's.
    void _checkLinks(const QString& patientId, const QString& visitId, const QString& apptId) const;

private:
    [[nodiscard]] QVariant _userId() const;
    // The row `id` of `table` when it exists and is not deleted.
    [[nodiscard]] std::optional<Row> _live(const QString& table, const QString& id) const;
    // The appointment `id`, or ClinicError "الموعد غير موجود.".
    [[nodiscard]] Row _appointment(const QString& id) const;
    [[nodiscard]] QJsonObject _settings() const;

    Desk& m_desk;
};
