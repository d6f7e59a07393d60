// Each cell is a tag byte, then the integer's or the real's 8 bytes, or a text's or a
// blob's length (4 bytes) and bytes; a null is its tag alone.
#include "desk/core/desk/row_snapshot.h"

#include "desk/core/schema/schema.h"

#include <cstring>

namespace RowSnapshot {

namespace {

// The tag alone tells how many bytes follow, so a new kind of cell needs a case in walk() as well
// as in of() and bind(). Without one, walk() takes it for a bare tag and misreads the cells after
// it.
enum Tag : char { kNull = 'n', kInteger = 'i', kReal = 'r', kText = 't', kBlob = 'b' };

// Writes the value's bytes in the machine's own order; take() must read them with the same type.
template <class T> void put(QByteArray& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), qsizetype(sizeof(T)));
}

template <class T> T take(const char*& at) {
    T value;
    // Copied rather than read through a cast pointer, since a value behind a one-byte tag is
    // seldom aligned.
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

// Walks the cells: `onCell(index, start of the cell, start of the next one)`.
template <class F> void walk(const QByteArray& snapshot, F&& onCell) {
    const char* at = snapshot.constData();
    const char* const end = at + snapshot.size();
    for (int c = 0; at < end; ++c) {
        const char* const cell = at;
        const char tag = *at++;
        switch (tag) {
        case kInteger:
        case kReal:
            at += 8;
            break;
        case kText:
        case kBlob: {
            // take() has already moved past the length: the text "abc" is 1 + 4 + 3 = 8 bytes, and
            // the next cell starts at cell + 8.
            const qint32 size = take<qint32>(at);
            at += size;
            break;
        }
        default:
            break;
        }
        onCell(c, cell, at);
    }
}

} // namespace

QByteArray of(const LocalDb::Cells& cells, int columns) {
    QByteArray out;
    out.reserve(256);
    for (int c = 0; c < columns; ++c) {
        switch (cells.kind(c)) {
        case LocalDb::Cells::Kind::null:
            out += kNull;
            break;
        case LocalDb::Cells::Kind::integer:
            out += kInteger;
            put<qint64>(out, cells.integer(c));
            break;
        case LocalDb::Cells::Kind::real:
            out += kReal;
            put<double>(out, cells.real(c));
            break;
        case LocalDb::Cells::Kind::text:
        case LocalDb::Cells::Kind::blob: {
            // Texts and blobs are both read as bytes and differ only by tag. An empty one still
            // has its tag and a zero length, which keeps it distinct from a null.
            const QByteArrayView bytes = cells.text(c);
            out += cells.kind(c) == LocalDb::Cells::Kind::text ? kText : kBlob;
            put<qint32>(out, qint32(bytes.size()));
            out.append(bytes.data(), bytes.size());
            break;
        }
        }
    }
    return out;
}

// With `first` 3 and the columns "id" and "name" this gives "id IS ?3 COLLATE BINARY AND name IS
// ?4 COLLATE BINARY". IS is needed because "=" is never true for a null, even against another
// null.
QString matches(const TableDef& table, int first) {
    QStringList parts;
    int at = first;
    for (const QString& c : table.columns)
        parts << c + QStringLiteral(" IS ?") + QString::number(at++) +
                     QStringLiteral(" COLLATE BINARY");
    return parts.join(QStringLiteral(" AND "));
}

void bind(LocalDb::Bulk& b, const QByteArray& snapshot, int first) {
    walk(snapshot, [&](int c, const char* cell, const char* next) {
        const int at = first + c;
        const char* value = cell + 1;
        switch (*cell) {
        case kInteger:
            b.bindInt(at, take<qint64>(value));
            break;
        case kReal:
            b.bindReal(at, take<double>(value));
            break;
        case kText:
        case kBlob: {
            const char* bytes = value + sizeof(qint32);
            // The view points into the snapshot's own bytes, from behind the length to the next
            // cell.
            const QByteArrayView view(bytes, next - bytes);
            if (*cell == kText)
                b.bindText(at, view);
            else
                b.bindBlob(at, view);
            break;
        }
        default:
            b.bindNull(at);
        }
    });
}

// Rebuilds the snapshot cell by cell, as the replaced cell may have another size: a null of 1 byte
// becomes an integer of 9, hence the 8 bytes reserved on top. A column outside the snapshot leaves
// the cells unchanged.
QByteArray withInteger(const QByteArray& snapshot, int column, qint64 value) {
    QByteArray out;
    out.reserve(snapshot.size() + 8);
    walk(snapshot, [&](int c, const char* cell, const char* next) {
        if (c != column) {
            out.append(cell, next - cell);
            return;
        }
        out += kInteger;
        put<qint64>(out, value);
    });
    return out;
}

} // namespace RowSnapshot
