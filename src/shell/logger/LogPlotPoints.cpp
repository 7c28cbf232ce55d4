/*
 * Reduces one column of the table to the points a plot draws over a time range. When the rows in
 * range are few, it returns them all; otherwise it keeps the first and last row and the extreme
 * rows of each bucket between them.
 */
#include "LogPlotPoints.h"

#include "LogTable.h"

#include <algorithm>

namespace kelvane {

QList<QPointF> logPlotPoints(const LogTable &table, int column, double from, double to, int pixels)
{
    QList<QPointF> out;
    const int rows = table.rowCount();
    // `!(to >= from)` also turns away a NaN bound.
    if (rows == 0 || column < 0 || column >= table.columnCount() || !(to >= from))
        return out;
    const std::vector<float> &v = table.column(column);
    // From the row shown at `from` (the row before the range) to the first row past `to`.
    const int first = std::max(0, table.rowAt(from));
    const int last = std::min(rows - 1, table.rowAt(to) + 1);
    const int count = last - first + 1;
    const int buckets = std::max(1, pixels);
    auto point = [&](int r) { return QPointF(table.playbackTime(r), double(v[static_cast<std::size_t>(r)])); };
    // Up to two points per bucket fit the budget, so a short run is returned as it is.
    if (count <= 2 * buckets) {
        out.reserve(count);
        for (int r = first; r <= last; ++r)
            out.append(point(r));
        return out;
    }
    out.reserve(2 * buckets + 2);
    out.append(point(first));
    for (int b = 0; b < buckets; ++b) {
        // The rows strictly between first and last are split evenly; with count = 10 and buckets =
        // 2 the buckets are rows first+1..first+4 and first+5..first+8.
        const int b0 = first + 1 + static_cast<int>(static_cast<long long>(count - 2) * b / buckets);
        const int b1 = first + 1 + static_cast<int>(static_cast<long long>(count - 2) * (b + 1) / buckets);
        if (b0 >= b1)
            continue;
        int lo = b0, hi = b0;
        for (int r = b0 + 1; r < b1; ++r) {
            const float x = v[static_cast<std::size_t>(r)];
            if (x < v[static_cast<std::size_t>(lo)])
                lo = r;
            if (x > v[static_cast<std::size_t>(hi)])
                hi = r;
        }
        // The lower row index goes first, so the minimum and maximum keep the order they occur in
        // time.
        out.append(point(std::min(lo, hi)));
        if (lo != hi)
            out.append(point(std::max(lo, hi)));
    }
    out.append(point(last));
    return out;
}

} // namespace kelvane
