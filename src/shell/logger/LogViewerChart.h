#pragma once
// One plot of the log viewer: a column of the log over the shared time axis, with the cursor line.
// The wheel zooms around the pointer, a right or middle drag pans, a left click or drag moves the
// cursor, a double click shows the whole log; the viewer keeps every plot on the same range. Built
// into the module kelvane_logcharts, which the viewer loads when it makes its first plot.

#include "LogPlot.h"

#include <QChartView>

class QGraphicsLineItem;
class QLineSeries;
class QValueAxis;

namespace kelvane {

class LogChartView : public QChartView, public LogPlot {
    Q_OBJECT
public:
    LogChartView(LogPlotHost &viewer, const LogTable &table, int column, QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    int column() const override { return m_column; }
    QLineSeries *series() const override { return m_series; }
    QValueAxis *timeAxis() const override { return m_timeAxis; }
    QValueAxis *valueAxis() const override { return m_valueAxis; }

    void setRange(double from, double to) override;
    void setCursorTime(double seconds) override;
    double timeAt(const QPoint &viewPoint) const override;
    int viewXOf(double seconds) const override;
    int cursorViewX() const override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCursor();
    void reload();

    LogPlotHost &m_viewer;
    const LogTable &m_table;
    int m_column;
    QLineSeries *m_series = nullptr;
    QValueAxis *m_timeAxis = nullptr;
    QValueAxis *m_valueAxis = nullptr;
    QGraphicsLineItem *m_cursorLine = nullptr;
    double m_cursor = 0;
    double m_from = 0, m_to = 1;
    int m_loadedWidth = -1; // plot width the line was decimated for
    Qt::MouseButton m_drag = Qt::NoButton;
    QPoint m_last;
};

} // namespace kelvane
