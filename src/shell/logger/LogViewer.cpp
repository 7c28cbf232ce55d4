/*
 * Builds the log viewer's window and keeps its parts in step with the table it shows. setTable
 * replaces the table and its PlaybackClock, resets the per-column flags in m_plotted and the
 * parallel m_charts, refills the value grid and slider, then rebuilds the plots and shows the
 * whole log. The value grid's first row is the time, so column c sits on grid row c + 1.
 * m_updatingControls is raised while code changes the slider or check boxes, so their signals
 * don't feed back into setCursorTime or setPlotted.
 */
#include "LogViewer.h"

#include "DisplayContext.h"
#include "LogPlot.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelvane {

namespace {
constexpr int TimerMs = 35;

// Plots rpm, the first petrol and gas injectors and lambda when the table has them; with none of
// them, the first up to four columns are plotted instead.
std::vector<bool> defaultPlotted(const LogTable &t)
{
    std::vector<bool> on(static_cast<std::size_t>(t.columnCount()), false);
    int chosen = 0;
    for (int entry : { int(lv::Rpm), int(lv::InjPetrol1), int(lv::InjGas1), int(lv::Lambda) }) {
        const int c = t.columnForLiveIndex(entry);
        if (c >= 0) {
            on[static_cast<std::size_t>(c)] = true;
            ++chosen;
        }
    }
    for (int c = 0; chosen == 0 && c < std::min(4, t.columnCount()); ++c)
        on[static_cast<std::size_t>(c)] = true;
    return on;
}
} // namespace

// m_clock is built from *m_table, so m_table must be declared before m_clock in the class.
LogViewer::LogViewer(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_table(std::make_unique<LogTable>())
    , m_clock(std::make_unique<PlaybackClock>(*m_table))
{
    setObjectName(QStringLiteral("LogViewer"));
    setWindowTitle(QStringLiteral("log viewer"));
    resize(1000, 680);
    buildControls();
    m_timer = new QTimer(this);
    m_timer->setInterval(TimerMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &LogViewer::onTimer);
}

LogViewer::~LogViewer()
{
    // The charts refer to the table: they go first.
    for (LogPlot *c : m_charts)
        delete c;
    m_charts.clear();
}

void LogViewer::buildControls()
{
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text, const QString &tip) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        top->addWidget(b);
        return b;
    };
    // Space toggles play and pause through the clicked handler below.
    m_play = button("ButtonLogPlay", QStringLiteral("play"), QStringLiteral("Play the drive back (space)"));
    m_play->setShortcut(QKeySequence(Qt::Key_Space));
    m_speed = new QComboBox(this);
    m_speed->setObjectName(QStringLiteral("ComboBoxLogSpeed"));
    m_speed->addItems({ QStringLiteral("1x"), QStringLiteral("4x") });
    m_speed->setToolTip(QStringLiteral("Playback speed"));
    top->addWidget(m_speed);
    QPushButton *zoomIn = button(
        "ButtonLogZoomIn", QStringLiteral("zoom +"), QStringLiteral("Zoom in (or turn the wheel over a plot)"));
    QPushButton *zoomOut = button("ButtonLogZoomOut", QStringLiteral("zoom -"), QStringLiteral("Zoom out"));
    QPushButton *fit = button(
        "ButtonLogFit", QStringLiteral("whole log"), QStringLiteral("Show the whole log (or double-click a plot)"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("TrackBarLogTime"));
    m_slider->setToolTip(QStringLiteral("Time of the cursor"));
    top->addWidget(m_slider, 1);
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("LabelLogTime"));
    // Sized for the widest text expected, so the top row doesn't shift as the time grows.
    m_position->setMinimumWidth(m_position->fontMetrics().horizontalAdvance(QStringLiteral("00000.00 / 00000.00 s")));
    top->addWidget(m_position);
    v->addLayout(top);

    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *scroll = new QScrollArea(split);
    scroll->setObjectName(QStringLiteral("ScrollBoxLogCharts"));
    scroll->setWidgetResizable(true);
    auto *charts = new QWidget(scroll);
    m_chartLayout = new QVBoxLayout(charts);
    m_chartLayout->setContentsMargins(0, 0, 0, 0);
    m_chartLayout->setSpacing(2);
    // The stretch stays last: plots are inserted at indexes before it, so they stack at the top.
    m_chartLayout->addStretch(1);
    scroll->setWidget(charts);
    m_values = new QTableWidget(0, 2, split);
    m_values->setObjectName(QStringLiteral("GridLogValues"));
    m_values->setHorizontalHeaderLabels({ QStringLiteral("column (tick to plot)"), QStringLiteral("value") });
    m_values->verticalHeader()->hide();
    m_values->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_values->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_values->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_values->setSelectionMode(QAbstractItemView::NoSelection);
    split->addWidget(scroll);
    split->addWidget(m_values);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({ 740, 260 });
    v->addWidget(split, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelLogViewerStatus"));
    m_status->setWordWrap(true);
    v->addWidget(m_status);

    connect(m_play, &QPushButton::clicked, this, [this] { playing() ? pause() : play(); });
    // Item 1 is "4x"; any other index plays at 1x.
    connect(m_speed, &QComboBox::currentIndexChanged, this, [this](int i) { setSpeed(i == 1 ? 4 : 1); });
    connect(zoomIn, &QPushButton::clicked, this, [this] { zoomBy(0.5, cursorTime()); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { zoomBy(2.0, cursorTime()); });
    connect(fit, &QPushButton::clicked, this, &LogViewer::fitAll);
    // The slider counts milliseconds from the table's start time.
    connect(m_slider, &QSlider::valueChanged, this, [this](int ms) {
        if (!m_updatingControls)
            setCursorTime(m_table->startTime() + ms / 1000.0);
    });
    connect(m_values, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only the check boxes of column rows count; row 0 is the time row and has none.
        if (m_updatingControls || item->column() != 0 || item->row() == 0)
            return;
        setPlotted(item->row() - 1, item->checkState() == Qt::Checked);
    });
}

void LogViewer::setTable(LogTable table, const QString &name)
{
    // The old charts refer to the old table and the clock refers to it too, so both go before the
    // table is replaced.
    pause();
    releaseGauges();
    for (LogPlot *c : m_charts)
        delete c;
    m_charts.clear();
    m_clock.reset();
    m_table = std::make_unique<LogTable>(std::move(table));
    m_clock = std::make_unique<PlaybackClock>(*m_table);
    // The speed chosen in the combo box carries over to the new file.
    m_clock->setSpeed(m_speed->currentIndex() == 1 ? 4 : 1);
    m_name = name;
    m_shownRow = -1;
    m_plotted = defaultPlotted(*m_table);
    m_charts.assign(m_plotted.size(), nullptr);
    setWindowTitle(QStringLiteral("log viewer - %1").arg(name));

    {
        m_updatingControls = true;
        const int columns = m_table->columnCount();
        m_values->setRowCount(columns + 1);
        m_values->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Time (s)")));
        m_values->setItem(0, 1, new QTableWidgetItem);
        for (int c = 0; c < columns; ++c) {
            auto *item = new QTableWidgetItem(QString::fromStdString(m_table->columnName(c)));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(m_plotted[static_cast<std::size_t>(c)] ? Qt::Checked : Qt::Unchecked);
            m_values->setItem(c + 1, 0, item);
            auto *value = new QTableWidgetItem;
            value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_values->setItem(c + 1, 1, value);
        }
        const double span = m_table->endTime() - m_table->startTime();
        // The span is capped at 2e6 s so its milliseconds fit the slider's int; a 125.4 s log
        // gives the range 0..125400.
        m_slider->setRange(0, static_cast<int>(std::lround(std::min(span, 2.0e6) * 1000.0)));
        m_slider->setValue(0);
        m_updatingControls = false;
    }
    const bool rows = m_table->rowCount() > 0;
    m_play->setEnabled(rows);
    m_slider->setEnabled(rows);
    rebuildCharts();
    fitAll();
    setCursorTime(m_table->startTime());
    showPlayState();
}

void LogViewer::setPlotted(int column, bool on)
{
    // Out-of-range columns and no change return at once, so the grid and plots are rebuilt only on
    // a real change.
    if (column < 0 || column >= static_cast<int>(m_plotted.size()) || m_plotted[static_cast<std::size_t>(column)] == on)
        return;
    m_plotted[static_cast<std::size_t>(column)] = on;
    if (QTableWidgetItem *item = m_values->item(column + 1, 0)) {
        // Setting the check state raises itemChanged; the guard keeps it from calling back into
        // setPlotted.
        m_updatingControls = true;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        m_updatingControls = false;
    }
    rebuildCharts();
}

std::vector<int> LogViewer::plottedColumns() const
{
    std::vector<int> out;
    for (std::size_t c = 0; c < m_plotted.size(); ++c) {
        if (m_plotted[c])
            out.push_back(static_cast<int>(c));
    }
    return out;
}

LogPlot *LogViewer::chartFor(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_charts.size()))
        return nullptr;
    return m_charts[static_cast<std::size_t>(column)];
}

// `at` counts the plots kept before column c, which is where a new plot's widget goes; with
// columns 0 and 3 plotted, adding 2 inserts it at index 1, between them.
void LogViewer::rebuildCharts()
{
    // Plots in column order: the ones no longer chosen go, the new ones are made.
    int at = 0;
    for (std::size_t c = 0; c < m_plotted.size(); ++c) {
        LogPlot *&chart = m_charts[c];
        if (!m_plotted[c]) {
            delete chart;
            chart = nullptr;
            continue;
        }
        if (!chart) {
            QString why;
            const MakeLogPlot make = logPlotMaker(&why);
            // A failed load leaves later columns without plots; each later rebuild tries to load
            // the module again.
            if (!make) {
                // Said once, where the plots would be; the table and the playback work all the same.
                if (!m_plotsMissing) {
                    m_plotsMissing = new QLabel(QStringLiteral("The plots cannot be shown: %1").arg(why));
                    m_plotsMissing->setObjectName(QStringLiteral("LabelLogPlotsMissing"));
                    m_plotsMissing->setWordWrap(true);
                    m_chartLayout->insertWidget(0, m_plotsMissing);
                }
                return;
            }
            chart = make(*this, *m_table, static_cast<int>(c));
            m_chartLayout->insertWidget(at, chart->widget());
            // A new plot starts at the viewer's current range and cursor, like the plots already
            // shown.
            chart->setRange(m_from, m_to);
            chart->setCursorTime(cursorTime());
        }
        ++at;
    }
}

void LogViewer::closeEvent(QCloseEvent *event)
{
    // Closing stops playback and hands the gauges back before the window closes.
    pause();
    releaseGauges();
    showPlayState();
    QWidget::closeEvent(event);
}

} // namespace kelvane
