// Lanes, time range, block placement and drag arithmetic of the day grid.
#include "clinic/ui/agenda/day_layout.h"

#include <algorithm>
#include <cmath>

namespace agenda {

namespace {

int minuteOfDay(const QDateTime& t) {
    return t.time().hour() * 60 + t.time().minute();
}

// Gives every block of a closed cluster the cluster's lane count.
void closeCluster(QList<Block>& blocks, QList<int>& cluster) {
    int highest = 0;
    for (int i : cluster)
        highest = std::max(highest, blocks[i].lane);
    for (int i : cluster)
        blocks[i].lanes = highest + 1;
    cluster.clear();
}

} // namespace

// Turns rows into blocks, sorts them by start and assigns lanes. Cancelled rows and rows without a
// readable start are left out, so there can be fewer blocks than rows.
QList<Block> buildBlocks(const Rows& rows, int slot) {
    QList<Block> blocks;
    blocks.reserve(rows.size());
    for (const Row& row : rows) {
        if (util::s(row.value(QStringLiteral("status"))) == QLatin1String("cancelled")) continue;
        const auto start = util::parseUtc(row.value(QStringLiteral("starts_at")));
        if (!start) continue;
        Block b;
        b.row = row;
        b.start = minuteOfDay(*start);
        b.length = slot;
        if (const auto end = util::parseUtc(row.value(QStringLiteral("ends_at")))) {
            const qint64 minutes = start->secsTo(*end) / 60;
            // A missing end, one before the start or one too close to it leaves the length at one
            // slot. The upper bound keeps the value within an int.
            if (minutes >= kShortestStored) b.length = int(std::min<qint64>(minutes, 100000));
        }
        blocks << b;
    }
    // The lane pass relies on ascending starts. At equal starts the longer block comes first and
    // so gets the earlier lane; full ties keep the order of the rows.
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        return a.start != b.start ? a.start < b.start : a.length > b.length;
    });

    // One pass: a block takes the first lane of its cluster that is free at its start.
    QList<int> cluster;
    QList<int> laneEnds; // latest end in each lane of the current cluster
    int clusterEnd = -1;
    for (int i = 0; i < blocks.size(); ++i) {
        Block& b = blocks[i];
        // Touching is not overlapping. With blocks 540-600, 555-570 and 570-600, the third reuses
        // lane 1 and all get two lanes; a block at 600 opens a new cluster.
        if (!cluster.isEmpty() && b.start >= clusterEnd) {
            closeCluster(blocks, cluster);
            laneEnds.clear();
        }
        int lane = 0;
        while (lane < laneEnds.size() && laneEnds.at(lane) > b.start)
            ++lane;
        b.lane = lane;
        if (lane == laneEnds.size())
            laneEnds << b.end();
        else
            laneEnds[lane] = std::max(laneEnds.at(lane), b.end());
        cluster << i;
        clusterEnd = std::max(clusterEnd, b.end());
    }
    if (!cluster.isEmpty()) closeCluster(blocks, cluster);
    return blocks;
}

// Widens the working hours to hold every block and then to whole rows. slot must be above zero, as
// it divides here.
QPair<int, int> timeRange(const QList<Block>& blocks, QPair<int, int> hours, int slot) {
    int start = hours.first;
    int end = hours.second;
    for (const Block& b : blocks) {
        // An early block pulls the start back to its full hour: 500 (8:20) becomes 480.
        if (b.start < start) start = b.start - b.start % 60;
        if (b.end() > end) end = b.end();
    }
    start -= start % slot;
    // With slot 30, a start of 545 has become 540; an end of 1030 leaves 490 % 30 = 10 over, so 20
    // is added and 1050 closes the 17th row.
    if (const int over = (end - start) % slot) end += slot - over;
    return {start, end};
}

DayLayout layoutDay(const Rows& rows, QPair<int, int> hours, int slot) {
    DayLayout layout;
    layout.slot = slot;
    layout.blocks = buildBlocks(rows, slot);
    const auto range = timeRange(layout.blocks, hours, slot);
    layout.rangeStart = range.first;
    layout.rangeEnd = range.second;
    return layout;
}

// Positions above or below the grid give the nearest row, and an empty grid gives 0.
int DayLayout::rowAt(double y) const {
    const int row = int(std::floor(y / kRowHeight));
    return std::clamp(row, 0, std::max(0, rows() - 1));
}

QRectF blockRect(const DayLayout& layout, const Block& b, double width, bool rtl, int start,
                 int length) {
    const double laneWidth = (width - 2 * kBlockInset) / std::max(1, b.lanes);
    const double fromStart = b.lane * laneWidth + kBlockInset;
    const double w = laneWidth - kBlockInset;
    const double top = layout.yOf(start) + 1;
    // The minimum height can make a short block reach below its end time.
    const double h = std::max<double>(kBlockMinHeight, length * layout.pixelsPerMinute() - 3);
    const double x = rtl ? width - fromStart - w : fromStart;
    return {x, top, w, h};
}

// Rounds to the nearest row: with slot 15, 1.4 rows give 15 minutes and 1.6 rows give 30.
int dragMinutes(double offset, int slot) {
    return slot * int(std::lround(offset / kRowHeight));
}

// Keeps the whole block within the day. The inner max keeps the clamp's bounds in order for a
// block longer than a day.
int movedStart(int start, int length, int change) {
    return std::clamp(start + change, 0, std::max(0, kMinutesPerDay - length));
}

// The result is at least one slot, so a 10-minute block with slot 15 becomes 15 even with no
// change.
int resizedLength(int length, int change, int slot) {
    return std::clamp(length + change, slot, std::max(slot, kLongestLength));
}

bool isPast(const QDate& day, int minute, const QDateTime& now) {
    if (day < now.date()) return true;
    if (day > now.date()) return false;
    // The minute just gone still counts as free: at 10:01 the 10:00 row can be booked, at 10:02 it
    // cannot.
    return minute < minuteOfDay(now) - 1;
}

// The result can lie before rangeStart, so the caller has to clamp it. The first block is the
// earliest because buildBlocks sorts them.
int firstScrollMinute(const DayLayout& layout, const QDate& day, const QDateTime& now) {
    if (day == now.date()) return minuteOfDay(now) - 60;
    if (!layout.blocks.isEmpty()) return layout.blocks.first().start - layout.slot;
    return layout.rangeStart;
}

} // namespace agenda
