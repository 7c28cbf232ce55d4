/*
 * Plots one log column against time in a Qt Charts view and turns the pointer's wheel, drags and
 * double clicks into calls on the LogPlotHost (zoomBy, panBy, setCursorTime, fitAll) instead of
 * changing its own range. The range and cursor come back through setRange and setCursorTime. The
 * constructor builds the chart once and fixes the value axis from the whole column. setRange moves
 * the time axis and refills the series from logPlotPoints, thinned to the plot width. The red
 * cursor line is placed again whenever the range, the cursor, the plot area or the size changes.
 */
#include "LogViewerChart.h"

#include "LogPlotPoints.h"
#include "LogTable.h"

#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kelvane {

namespace {
// Picked by column index modulo six at the pen below, so column 7 takes the second colour.
const QColor LineColors[] = { QColor(0x1f, 0x5f, 0xbf), QColor(0xb0, 0x30, 0x20), QColor(0x20, 0x80, 0x30),
    QColor(0x80, 0x30, 0xa0), QColor(0xc0, 0x70, 0x00), QColor(0x10, 0x80, 0x90) };

// The value axis runs over all rows of the column, with a little room above and below; a
// column that never goes below zero (speeds, times, voltages) keeps its axis from zero up.
std::pair<double, double> valueRange(const std::vector<float> &values)
{
    double lo = 0, hi = 0;
    bool any = false;
    for (float v : values) {
        if (!std::isfinite(v))
            continue;
        // The first finite value seeds both ends; NaN and infinities are skipped, and a column
        // with no finite value keeps 0 and 0 and so gets -1 to 1.
        lo = any ? std::min(lo, double(v)) : v;
        hi = any ? std::max(hi, double(v)) : v;
        any = true;
    }
    // A flat column of 50 gets pad max(1, 5) = 5, so 45 to 55.
    if (hi - lo < 1e-9) {
        const double pad = std::max(1.0, std::fabs(hi) * 0.1);
        return { lo - pad, hi + pad };
    }
    const double pad = (hi - lo) * 0.05;
    // For lo 2 and hi 12 the pad is 0.5, giving 1.5 to 12.5; for lo 0.2 the lower end max(0, -0.3)
    // stays at 0.
    return { lo >= 0 ? std::max(0.0, lo - pad) : lo - pad, hi + pad };
}

// A round step (1, 2 or 5 times a power of ten) of at least `rough`, and the decimals it needs.
double roundStep(double rough)
{
    // Zero, negative, NaN and infinite input all give a step of 1.
    if (!(rough > 0) || !std::isfinite(rough))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double m = rough / power;
    // For rough 0.3 the power is 0.1 and m is 3, so the step is 0.5; for rough 0.7, m is 7 and the
    // step rounds up to 1.
    return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * power;
}

QString labelFormat(double step)
{
    // Decimals are minus the floor of log10(step), so step 5 gives 0, 0.5 gives 1 and 0.01 gives
    // 2. The 1e-9 keeps an exact power of ten from slipping one decimal too far, and the result is
    // held to 0 to 6.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6);
    // Builds a printf-style format such as "%.1f" for the axis labels.
    return QStringLiteral("%.%1f").arg(decimals);
}
} // namespace

LogChartView::LogChartView(LogPlotHost &viewer, const LogTable &table, int column, QWidget *parent)
    : QChartView(parent)
    , m_viewer(viewer)
    , m_table(table)
    , m_column(column)
{
    setObjectName(QStringLiteral("LogChart%1").arg(column));
    setRenderHint(QPainter::Antialiasing, false);
    setDragMode(QGraphicsView::NoDrag);
    setRubberBand(QChartView::NoRubberBand);
    setMinimumHeight(120);

    auto *c = new QChart;
    c->legend()->hide();
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundRoundness(0);
    c->setMargins(QMargins(2, 2, 2, 2));
    c->layout()->setContentsMargins(0, 0, 0, 0);
    QFont title = font();
    title.setBold(true);
    c->setTitleFont(title);
    c->setTitle(QString::fromStdString(table.columnName(column)));

    m_series = new QLineSeries;
    m_series->setName(c->title());
    m_series->setPen(QPen(LineColors[static_cast<std::size_t>(column) % std::size(LineColors)], 1.5));
    c->addSeries(m_series);
    m_timeAxis = new QValueAxis;
    m_timeAxis->setTitleText(QString());
    m_timeAxis->setTickType(QValueAxis::TicksDynamic);
    // With dynamic ticks anchored at 0, the time marks fall on whole multiples of the interval set
    // in setRange.
    m_timeAxis->setTickAnchor(0);
    m_valueAxis = new QValueAxis;
    // Four or five round steps from a round value below the lowest to one above the highest.
    const auto [lo, hi] = valueRange(table.column(column));
    // With lo 1.5 and hi 12.5, the rough step 2.75 rounds to 5, so the axis runs 0 to 15 with 4
    // ticks.
    const double step = roundStep((hi - lo) / 4);
    const double bottom = std::floor(lo / step) * step, top = std::ceil(hi / step) * step;
    m_valueAxis->setRange(bottom, top);
    // lround absorbs a quotient that lands just off a whole number.
    m_valueAxis->setTickCount(static_cast<int>(std::lround((top - bottom) / step)) + 1);
    m_valueAxis->setLabelFormat(labelFormat(step));
    c->addAxis(m_timeAxis, Qt::AlignBottom);
    c->addAxis(m_valueAxis, Qt::AlignLeft);
    m_series->attachAxis(m_timeAxis);
    m_series->attachAxis(m_valueAxis);
    // QChartView made a default chart of its own; setChart does not delete it.
    QChart *defaultChart = chart();
    setChart(c);
    delete defaultChart;

    // A child of the chart item, so its line is in chart coordinates. It is drawn above the series
    // and hidden until placeCursor finds the cursor in range.
    m_cursorLine = new QGraphicsLineItem(c);
    m_cursorLine->setPen(QPen(QColor(0xd0, 0x00, 0x00), 1));
    m_cursorLine->setZValue(100);
    m_cursorLine->hide();
    connect(c, &QChart::plotAreaChanged, this, [this] {
        // The series is refilled only when the whole-pixel plot width differs from the width it
        // was last thinned for; the cursor is moved in every case, because the pixel mapping has
        // moved.
        if (static_cast<int>(chart()->plotArea().width()) != m_loadedWidth)
            reload();
        placeCursor();
    });
}

void LogChartView::setRange(double from, double to)
{
    // Kept for placeCursor, reload and the pan scale in mouseMoveEvent.
    m_from = from;
    m_to = to;
    m_timeAxis->setRange(from, to);
    // About eight time marks on round seconds, whatever the zoom.
    const double step = roundStep((to - from) / 8);
    m_timeAxis->setTickInterval(step);
    m_timeAxis->setLabelFormat(labelFormat(step));
    reload();
    placeCursor();
}

void LogChartView::reload()
{
    m_loadedWidth = static_cast<int>(chart()->plotArea().width());
    // At least 100 points are asked for, so a chart not yet laid out (width 0) still gets a line;
    // replace swaps all points in one call.
    m_series->replace(logPlotPoints(m_table, m_column, m_from, m_to, std::max(m_loadedWidth, 100)));
}

void LogChartView::setCursorTime(double seconds)
{
    m_cursor = seconds;
    placeCursor();
}

void LogChartView::placeCursor()
{
    const QRectF area = chart()->plotArea();
    // Hidden before layout (empty plot area) or when the cursor lies outside the range; both ends
    // count as inside.
    if (area.isEmpty() || m_cursor < m_from || m_cursor > m_to) {
        m_cursorLine->hide();
        return;
    }
    // Only x is used; the value-axis minimum is just a point on the plot.
    const double x = chart()->mapToPosition(QPointF(m_cursor, m_valueAxis->min()), m_series).x();
    m_cursorLine->setLine(x, area.top(), x, area.bottom());
    m_cursorLine->show();
}

double LogChartView::timeAt(const QPoint &viewPoint) const
{
    // From view to scene to chart coordinates, then to axis values; the result is not clamped, so
    // a point beside the plot gives a time outside the range.
    const QPointF inChart = chart()->mapFromScene(mapToScene(viewPoint));
    return chart()->mapToValue(inChart, m_series).x();
}

int LogChartView::viewXOf(double seconds) const
{
    const QPointF inChart = chart()->mapToPosition(QPointF(seconds, m_valueAxis->min()), m_series);
    return mapFromScene(chart()->mapToScene(inChart)).x();
}

int LogChartView::cursorViewX() const
{
    // -1 means no cursor is shown.
    if (!m_cursorLine->isVisible())
        return -1;
    // p1 holds the chart coordinates placeCursor set.
    return mapFromScene(chart()->mapToScene(m_cursorLine->line().p1())).x();
}

void LogChartView::wheelEvent(QWheelEvent *event)
{
    // angleDelta counts eighths of a degree, 120 per ordinary wheel notch.
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    // One notch in shows 80 % of the range, around the time under the pointer.
    m_viewer.zoomBy(std::pow(0.8, delta / 120.0), timeAt(event->position().toPoint()));
    event->accept();
}

void LogChartView::mousePressEvent(QMouseEvent *event)
{
    // The pressed button decides what later moves do, and m_last is where pan deltas start.
    m_drag = event->button();
    m_last = event->position().toPoint();
    if (m_drag == Qt::LeftButton)
        m_viewer.setCursorTime(timeAt(m_last));
    event->accept();
}

void LogChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_drag == Qt::LeftButton) {
        m_viewer.setCursorTime(timeAt(at));
    } else if (m_drag == Qt::RightButton || m_drag == Qt::MiddleButton) {
        const double width = chart()->plotArea().width();
        if (width > 0)
            m_viewer.panBy(-(at.x() - m_last.x()) * (m_to - m_from) / width);
    }
    // Updated on every move, so each pan step uses only the distance since the last event.
    m_last = at;
    event->accept();
}

void LogChartView::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends the drag, also when another button is still held.
    m_drag = Qt::NoButton;
    event->accept();
}

void LogChartView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_viewer.fitAll();
    event->accept();
}

void LogChartView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    placeCursor();
}

} // namespace kelvane

// The module's one entry: the viewer resolves it by name (MakeLogPlotSymbol).
extern "C" Q_DECL_EXPORT kelvane::LogPlot *kelvaneMakeLogPlot(
    kelvane::LogPlotHost &host, const kelvane::LogTable &table, int column)
{
    // The view is made without a parent widget.
    return new kelvane::LogChartView(host, table, column);
}
