#pragma once
// A plot of the log viewer, as the viewer sees it. The plots are drawn with Qt Charts, which the
// program loads only when the first plot is made (the module kelvane_logcharts): the window starts
// without Qt Charts and Qt OpenGL, and a log viewer never opened costs nothing of them.

#include <QString>

class QLineSeries;
class QPoint;
class QValueAxis;
class QWidget;

namespace kelvane {

class LogTable;

// What a plot asks of its viewer: the wheel zooms, a drag pans, a click moves the cursor, a double
// click shows the whole log.
class LogPlotHost {
public:
    virtual void zoomBy(double factor, double around) = 0;
    virtual void panBy(double seconds) = 0;
    virtual void fitAll() = 0;
    virtual void setCursorTime(double seconds) = 0;

protected:
    ~LogPlotHost() = default;
};

class LogPlot {
public:
    virtual ~LogPlot() = default;
    virtual QWidget *widget() = 0;
    virtual int column() const = 0;
    virtual QLineSeries *series() const = 0;
    virtual QValueAxis *timeAxis() const = 0;
    virtual QValueAxis *valueAxis() const = 0;
    // The time range shown; the line is rebuilt for it.
    virtual void setRange(double from, double to) = 0;
    virtual void setCursorTime(double seconds) = 0;
    // The time under a point of the plot (viewport coordinates), and the x of a time there.
    virtual double timeAt(const QPoint &viewPoint) const = 0;
    virtual int viewXOf(double seconds) const = 0;
    // Where the cursor line is drawn (viewport x), -1 when outside the range.
    virtual int cursorViewX() const = 0;
};

// Makes a plot of `column` of `table` (both outlive it); the plot is a widget without a parent.
using MakeLogPlot = LogPlot *(*)(LogPlotHost &host, const LogTable &table, int column);
// The name the module gives its MakeLogPlot.
inline constexpr const char *MakeLogPlotSymbol = "kelvaneMakeLogPlot";

// Loads the plots' module (once; later calls return at once): the folder of the program first,
// then <libdir>/kelvane of its installation. Null with `error` set when it cannot be loaded.
MakeLogPlot logPlotMaker(QString *error);

} // namespace kelvane
