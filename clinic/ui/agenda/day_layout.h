// The geometry of the agenda's day grid, apart from painting: the blocks of a day's
// appointments with their overlap lanes, the time range the grid covers, where each block
// stands, how a drag turns into whole slots, and which minutes are past.
#pragma once

#include "desk/core/util/values.h"
#include "desk/ui/theme/tokens.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRectF>

namespace agenda {

// Geometry the grid fixes on purpose.
inline constexpr int kRowHeight = 44;  // one slot row
inline constexpr int kTimeColumn = 64; // the time labels' column
inline constexpr int kSeparator = 1;   // between the time column and the drawing area
inline constexpr int kContentPadding = theme::px(theme::Space::S); // below the last row
inline constexpr int kBlockInset = theme::px(theme::Space::XS);    // from the start side of a lane
inline constexpr int kBlockMinHeight = 18;                         // a block is never shorter
inline constexpr int kSecondLineFrom = 40; // block height from which the second line shows
inline constexpr int kResizeStrip = 9;     // the lower edge that resizes a block
inline constexpr int kLongestLength = 480; // minutes, by resizing
inline constexpr int kShortestStored = 5;  // minutes; shorter ends draw one slot
inline constexpr int kMinutesPerDay = 1440;

// One appointment on the grid.
struct Block {
    Row row;
    int start = 0;  // local minutes after midnight
    int length = 0; // minutes
    int lane = 0;   // within its overlap cluster
    int lanes = 1;  // of its cluster
    [[nodiscard]] int end() const { return start + length; }
    [[nodiscard]] QString id() const { return util::s(row.value(QStringLiteral("id"))); }
};

// The blocks of `rows` (cancelled ones and unreadable starts left out), ordered by start and,
// for equal starts, longest first, with their lanes.
[[nodiscard]] QList<Block> buildBlocks(const Rows& rows, int slot);

// The minutes the grid covers: the working hours widened to every block, on slot bounds.
[[nodiscard]] QPair<int, int> timeRange(const QList<Block>& blocks, QPair<int, int> hours,
                                        int slot);

struct DayLayout {
    QList<Block> blocks;
    int rangeStart = 0;
    int rangeEnd = 0;
    int slot = 15;
    [[nodiscard]] int rows() const { return (rangeEnd - rangeStart) / slot; }
    [[nodiscard]] double pixelsPerMinute() const { return double(kRowHeight) / slot; }
    [[nodiscard]] int contentHeight() const { return rows() * kRowHeight + kContentPadding; }
    [[nodiscard]] double yOf(int minute) const { return (minute - rangeStart) * pixelsPerMinute(); }
    // The row under `y` (content coordinates), held within the rows.
    [[nodiscard]] int rowAt(double y) const;
    [[nodiscard]] int rowStart(int row) const { return rangeStart + row * slot; }
};

[[nodiscard]] DayLayout layoutDay(const Rows& rows, QPair<int, int> hours, int slot);

// Where `b` stands in a drawing area `width` wide, when drawn at `start` for `length`
// minutes (a dragged block). `rtl` puts lane 0 at the right.
[[nodiscard]] QRectF blockRect(const DayLayout& layout, const Block& b, double width, bool rtl,
                               int start, int length);
[[nodiscard]] inline QRectF blockRect(const DayLayout& layout, const Block& b, double width,
                                      bool rtl) {
    return blockRect(layout, b, width, rtl, b.start, b.length);
}

// The change in minutes of a drag that has moved `offset` pixels: whole slots, rounded to
// the nearest.
[[nodiscard]] int dragMinutes(double offset, int slot);
// The start of a block moved by `change`, held so that it still ends by midnight.
[[nodiscard]] int movedStart(int start, int length, int change);
// The length of a block resized by `change`, held between one slot and the longest length.
[[nodiscard]] int resizedLength(int length, int change, int slot);

// Whether `minute` of `day` has passed at `now`: every minute of an earlier day, and on the
// present day the minutes before the present minute less one.
[[nodiscard]] bool isPast(const QDate& day, int minute, const QDateTime& now);

// The minute the first scroll puts at the top: the present minute less an hour for today,
// else one slot before the first block, else the range's start.
[[nodiscard]] int firstScrollMinute(const DayLayout& layout, const QDate& day,
                                    const QDateTime& now);

} // namespace agenda
