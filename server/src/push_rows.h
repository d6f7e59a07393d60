// The rows of a push turned into what the server stores, before the database is touched:
// each row is checked (id, size, text, numbers), cleaned to its table's known columns and
// written once as compact JSON. A row that cannot be accepted becomes a problem naming its
// table, id and reason, and the rest of the push goes on without it.
#pragma once

#include "desk/core/json/json_tape.h"
#include "desk/core/schema/schema.h"

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace push {

// The largest row (as sent, children counted separately) the server stores.
inline constexpr std::size_t kMaxRowBytes = 256 * 1024;

// The reasons a push reports in "problems".
namespace reason {
inline constexpr std::string_view kNotAllowed = "not_allowed";       // the member's role
inline constexpr std::string_view kUnknownTable = "unknown_table";   // not a clinic table
inline constexpr std::string_view kUnknownColumn = "unknown_column"; // dropped; row stored
inline constexpr std::string_view kBadId = "bad_id";                 // the id is not a ULID
inline constexpr std::string_view kTooLarge = "too_large";           // row or file over the limit
inline constexpr std::string_view kBadText = "bad_text";     // text not valid UTF-8 and the like
inline constexpr std::string_view kBadNumber = "bad_number"; // malformed, out of range
inline constexpr std::string_view kNoParent = "no_parent";   // a child without its parent row
inline constexpr std::string_view kBadFile = "bad_file";     // a file that is not Base64
inline constexpr std::string_view kNoRow = "no_row";         // a file without its row
} // namespace reason

struct Problem {
    std::string table;
    std::optional<std::string> id; // null in the answer when the id cannot be echoed
    std::string_view reason;
    std::string column; // the column at fault, when one is
};

// The problems of one push in the order found; written as the answer's "problems".
class Problems final {
public:
    void add(std::string_view table, std::optional<std::string> id, std::string_view why,
             std::string_view column = {}) {
        m_list.push_back({std::string(table), std::move(id), why, std::string(column)});
    }
    // Echoes a sent id when it is text that can be shown back; else null.
    void add(std::string_view table, const json::Tape& t, std::uint32_t idNode,
             std::string_view why, std::string_view column = {});
    [[nodiscard]] bool empty() const { return m_list.empty(); }
    [[nodiscard]] const std::vector<Problem>& list() const { return m_list; }
    void appendJson(std::string& out) const;

private:
    std::vector<Problem> m_list;
};

// A synchronised table as the push reads it.
struct TableRules {
    const TableDef* def = nullptr; // parents only
    std::string name;
    std::vector<std::string> columns;
    std::unordered_map<std::string_view, int> index; // column name -> position in columns
    std::vector<char> numeric;
    std::vector<char> skipped;    // "id", "workspace_id", the numbered column and the
                                  // columns the server owns: written apart from the rest
    std::vector<int> serverOwned; // positions of the columns the server owns
    int numbered = -1;            // position of the numbered column, if any
    int queue = -1;               // position of a number counted per day (the queue), if any
    int queueDay = -1;            // position of the instant whose day that number counts in
    int patientId = -1;           // position of "patient_id", if any
    int appointmentId = -1;       // position of "appointment_id", if any
    int userId = -1;              // position of "user_id": the member who made the row
    int doctorId = -1;            // position of "doctor_id": the doctor who made the row
    bool doctorsOnly = false;
    bool balance = false;      // invoices and payments: they count toward a patient's balance
    bool keepsPatient = false; // the row's patient is kept beside it (balances, visits)
    int parent = -1;           // a child table: its parent's position in tables()
    int foreignKey = -1;       // a child table: position of its key to the parent
    std::vector<int> children; // a parent: its child tables' positions in tables()
};

// The clinic tables in schema order, then their child tables.
const std::vector<TableRules>& tables();
// The position in tables() of a clinic table or child table, or -1.
int findTable(std::string_view name);

// A row ready to be stored.
struct Row {
    std::string id;
    // A parent: its JSON without the numbered column, the server-owned columns and the
    // closing brace, which the store adds. A child: the whole JSON object.
    std::string text;
    std::optional<qint64> number; // the numbered column's value
    std::optional<qint64> queue;  // the per-day number, when it is a whole number
    std::string queueDay;         // the instant that number's day is taken from
    std::string patientId;        // "patient_id" (empty when absent)
    std::string appointmentId;    // "appointment_id" (empty when absent)
    std::string userId;           // "user_id" as text (empty when absent)
    std::string doctorId;         // "doctor_id" as text (empty when absent)
    std::string parentId;         // a child: its parent's id
};

// Working memory reused across the rows of one push.
class RowScratch final {
public:
    static constexpr std::uint32_t kGuesses = 32;
    std::vector<std::uint32_t> slots; // a row's value node per column
    // Per table: the column found at each member position of the previous row.
    int* guesses(const TableRules& rules);

private:
    std::vector<int> m_guesses;
};

// Reads one row of a table (an object node of tables()). Returns nullopt and records why
// when the row cannot be stored; unknown columns are dropped and reported.
std::optional<Row> readRow(const json::Tape& t, std::uint32_t node, const TableRules& rules,
                           qint64 workspaceId, Problems& problems, RowScratch& scratch);

// The value of a number people see: a whole number from 1 to Schema::kMaxNumber, written as
// a JSON number or as text, read exactly (never through a double above 2^53).
std::optional<qint64> wholeNumber(const json::Tape& t, std::uint32_t node);

// Whether text is a well-formed 26-character lower-case ULID.
bool isUlid(std::string_view text);

} // namespace push
