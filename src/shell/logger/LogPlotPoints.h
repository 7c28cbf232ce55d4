#pragma once
// What a plot of the log viewer draws: plain logic on the table, shared by the viewer's tests and
// the plots' module.

#include <QList>
#include <QPointF>

namespace kelvane {

class LogTable;

// The points of a column to plot between two times (playback time axis), at most about two per
// pixel column: a run of rows longer than that is drawn as the lowest and highest value of each
// bucket, in the order they occur, so no peak is lost. One row either side of the range is
// included so the line reaches the edges.
QList<QPointF> logPlotPoints(const LogTable &table, int column, double from, double to, int pixels);

} // namespace kelvane
