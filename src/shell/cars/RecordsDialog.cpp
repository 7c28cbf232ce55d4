/*
 * Searches the car records and shows a chosen car's visits as a timeline, turning each button
 * press into a signal that carries the selected car, visit or report id; in the shown code the
 * dialog itself only reads the records. A search edit fills the car list, and a "(no car)" row
 * stands for the visits without a car. The current car row fills m_visits and the timeline tree,
 * whose items point back into m_visits by index. refresh runs searchChanged, which runs
 * showTimeline, which runs updateButtons, so each rebuild ends with the buttons matching the new
 * selection. The optional currentVisit callback marks the connected controller's visit, and
 * timeBases, texts and faultTexts are passed through to the timeline lines.
 */
#include "RecordsDialog.h"

#include "Timeline.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kelvane {

// Stored under CarRole on the "(no car)" row and compared against the selected id, so that row is
// never taken for a car of the records.
const QString RecordsDialog::UnassignedId = QStringLiteral("*unassigned");

namespace {

// VisitRole and CarRole share Qt::UserRole without clashing, because visit indices go only on
// timeline items and car ids only on car-list items.
constexpr int VisitRole = Qt::UserRole; // index into the visits shown
// Set only on timeline lines that carry a report; a visit heading has none, so selectedReportId
// falls back to the visit's last report.
constexpr int ReportRole = Qt::UserRole + 1; // a report's id
constexpr int ReportNameRole = Qt::UserRole + 2; // the name it was saved under
constexpr int CarRole = Qt::UserRole; // a car's id in the car list

// Joins the non-empty make, model and engine with single spaces, so make "X", an empty model and
// engine "1.6" give "X 1.6".
QString carLine(const records::CarDetails &c)
{
    QStringList parts;
    for (const QString &p : { c.make, c.model, c.engine })
        if (!p.isEmpty())
            parts << p;
    return parts.join(QLatin1Char(' '));
}

// Rich text for m_car, which is set to Qt::RichText: the title in bold, then one "label: value"
// line per non-empty field, with every value HTML-escaped.
QString carSummary(const records::CarDetails &c)
{
    QStringList lines { QStringLiteral("<b>%1</b>").arg(c.title().toHtmlEscaped()) };
    auto add = [&lines](const QString &label, const QString &value) {
        if (!value.isEmpty())
            lines << QStringLiteral("%1: %2").arg(label, value.toHtmlEscaped());
    };
    add(QStringLiteral("VIN"), c.vin);
    add(QStringLiteral("gas kit"), c.gasKit);
    QString customer = c.customerName;
    // The phone is appended after ", " only when a name is already there; a phone alone becomes
    // the whole customer line, and when both are empty the line is left out.
    if (!c.customerPhone.isEmpty())
        customer += (customer.isEmpty() ? QString() : QStringLiteral(", ")) + c.customerPhone;
    add(QStringLiteral("customer"), customer);
    add(QStringLiteral("notes"), c.notes);
    return lines.join(QStringLiteral("<br>"));
}

} // namespace

// Builds the search and car list on the left and the car summary with its timeline on the right,
// connects the widgets, and ends with refresh so both lists are filled before the dialog is first
// shown.
RecordsDialog::RecordsDialog(QWidget &parent, records::CarRecords &records)
    : QDialog(&parent)
    , m_records(records)
{
    setObjectName(QStringLiteral("RecordsDialog"));
    setWindowTitle(QStringLiteral("car records"));
    auto *v = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    v->addWidget(split, 1);

    // Left: the search and the cars it finds.
    auto *left = new QWidget(split);
    auto *l = new QVBoxLayout(left);
    l->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(left);
    m_search->setObjectName(QStringLiteral("EditCarSearch"));
    m_search->setPlaceholderText(QStringLiteral("plate, VIN, customer, make or model"));
    m_search->setClearButtonEnabled(true);
    l->addWidget(m_search);
    m_cars = new QTreeWidget(left);
    m_cars->setObjectName(QStringLiteral("TreeCars"));
    m_cars->setRootIsDecorated(false);
    m_cars->setUniformRowHeights(true);
    m_cars->setHeaderLabels({ QStringLiteral("plate"), QStringLiteral("car"), QStringLiteral("customer") });
    m_cars->header()->setStretchLastSection(true);
    l->addWidget(m_cars, 1);
    m_note = new QLabel(left);
    m_note->setObjectName(QStringLiteral("LabelRecordsNote"));
    m_note->setWordWrap(true);
    l->addWidget(m_note);
    auto *carButtons = new QHBoxLayout;
    m_newCar = new QPushButton(QStringLiteral("new car..."), left);
    m_newCar->setObjectName(QStringLiteral("ButtonRecordsNewCar"));
    m_details = new QPushButton(QStringLiteral("details..."), left);
    m_details->setObjectName(QStringLiteral("ButtonRecordsDetails"));
    carButtons->addWidget(m_newCar);
    carButtons->addWidget(m_details);
    carButtons->addStretch(1);
    l->addLayout(carButtons);

    // Right: the chosen car and its timeline.
    auto *right = new QWidget(split);
    auto *r = new QVBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    auto *carRow = new QHBoxLayout;
    m_car = new QLabel(right);
    m_car->setObjectName(QStringLiteral("LabelRecordsCar"));
    m_car->setWordWrap(true);
    m_car->setTextFormat(Qt::RichText);
    m_car->setTextInteractionFlags(Qt::TextSelectableByMouse);
    carRow->addWidget(m_car, 1);
    m_assignCurrent = new QPushButton(QStringLiteral("the connected car is this one"), right);
    m_assignCurrent->setObjectName(QStringLiteral("ButtonRecordsAssignCurrent"));
    m_assignCurrent->setToolTip(QStringLiteral("The visit of the connected controller goes to this car."));
    carRow->addWidget(m_assignCurrent, 0, Qt::AlignTop);
    r->addLayout(carRow);
    m_timeline = new QTreeWidget(right);
    m_timeline->setObjectName(QStringLiteral("TreeTimeline"));
    m_timeline->setHeaderHidden(true);
    m_timeline->setColumnCount(1);
    m_timeline->setWordWrap(true);
    r->addWidget(m_timeline, 1);
    auto *visitButtons = new QHBoxLayout;
    auto button = [right, visitButtons](const char *name, const QString &text, const QString &tip) {
        auto *b = new QPushButton(text, right);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        visitButtons->addWidget(b);
        return b;
    };
    m_compare = button("ButtonVisitCompare", QStringLiteral("compare with ECU..."),
        QStringLiteral("What loading the settings of this visit would change in the controller."));
    m_load = button("ButtonVisitLoad", QStringLiteral("load to ECU..."),
        QStringLiteral("Loads the settings of this visit into the controller, after a restore point."));
    m_save = button("ButtonVisitSave", QStringLiteral("save as file..."),
        QStringLiteral("Saves the settings of this visit as a parameter file."));
    m_report = button("ButtonVisitReport", QStringLiteral("open report"), QStringLiteral("Opens the visit's report."));
    m_assignVisit = button("ButtonVisitAssign", QStringLiteral("give to a car..."),
        QStringLiteral("Gives this visit to a car of the records."));
    visitButtons->addStretch(1);
    r->addLayout(visitButtons);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("ButtonRecordsClose"));
    v->addWidget(buttons);
    // Close fires rejected, and the dialog is closed rather than given a result code.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    connect(m_search, &QLineEdit::textChanged, this, &RecordsDialog::searchChanged);
    connect(m_cars, &QTreeWidget::currentItemChanged, this, &RecordsDialog::showTimeline);
    connect(m_timeline, &QTreeWidget::currentItemChanged, this, &RecordsDialog::updateButtons);
    // Each lambda reads the selection when the button is pressed; updateButtons keeps a button
    // disabled when that selection would give an empty id.
    connect(m_compare, &QPushButton::clicked, this, [this] { emit compareVisit(selectedVisitId()); });
    connect(m_load, &QPushButton::clicked, this, [this] { emit loadVisit(selectedVisitId()); });
    connect(m_save, &QPushButton::clicked, this, [this] { emit saveVisit(selectedVisitId()); });
    connect(
        m_report, &QPushButton::clicked, this, [this] { emit openReport(selectedReportId(), selectedReportName()); });
    connect(m_assignVisit, &QPushButton::clicked, this, [this] { emit assignVisit(selectedVisitId()); });
    connect(m_assignCurrent, &QPushButton::clicked, this, [this] { emit assignCurrent(selectedCarId()); });
    connect(m_details, &QPushButton::clicked, this, [this] { emit editCar(selectedCarId()); });
    connect(m_newCar, &QPushButton::clicked, this, &RecordsDialog::newCar);
    // Activating a line (double-click or Enter) opens a report only when that line holds its own
    // ReportRole; activating a heading or any other line does nothing.
    connect(m_timeline, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QString report = item->data(0, ReportRole).toString();
        if (!report.isEmpty())
            emit openReport(report, item->data(0, ReportNameRole).toString());
    });
    resize(980, 560);
    split->setSizes({ 380, 600 });
    refresh();
}

void RecordsDialog::refresh()
{
    // Redoing the current search rebuilds both lists and, through selectedCarId, keeps the chosen
    // car when it is still listed.
    searchChanged();
}

void RecordsDialog::searchChanged()
{
    // The current car id is read before the list is cleared, so the same car can be chosen again
    // afterwards.
    const QString chosen = selectedCarId();
    const QString text = m_search->text().trimmed();
    // One more than ListLimit is asked for: getting ListLimit + 1 cars means the list was cut, and
    // the note then asks for a narrower search.
    const std::vector<records::CarDetails> cars = m_records.searchCars(text, ListLimit + 1);
    // Read straight after the search, before other record calls that could replace the error.
    const QString error = m_records.lastError();
    m_cars->setUpdatesEnabled(false);
    {
        // Without the blocker, clearing and refilling would fire currentItemChanged, and with it
        // showTimeline, once per change; showTimeline is instead called once, at the end.
        const QSignalBlocker quiet(m_cars);
        m_cars->clear();
        // The visits without a car come first while nothing is searched for.
        if (text.isEmpty()) {
            // The count is capped at ListLimit, so the row shows at most that many visits.
            const std::size_t waiting = m_records.unassignedVisits(ListLimit).size();
            if (waiting > 0) {
                auto *item = new QTreeWidgetItem(m_cars);
                item->setText(0, QStringLiteral("(no car)"));
                item->setText(1, QStringLiteral("%1 visit(s) without a car").arg(waiting));
                item->setData(0, CarRole, UnassignedId);
                QFont italic = item->font(0);
                italic.setItalic(true);
                item->setFont(0, italic);
                item->setFont(1, italic);
            }
        }
        const std::size_t shown = std::min<std::size_t>(cars.size(), ListLimit);
        for (std::size_t i = 0; i < shown; ++i) {
            const records::CarDetails &c = cars[i];
            auto *item = new QTreeWidgetItem(m_cars);
            item->setText(0, c.plate);
            item->setText(1, carLine(c));
            item->setText(2, c.customerName);
            item->setData(0, CarRole, c.id);
            if (!c.vin.isEmpty())
                item->setToolTip(0, QStringLiteral("VIN %1").arg(c.vin));
        }
        // The earlier car is looked for by id; if it is gone, the first row is chosen, which may
        // be the "(no car)" row.
        QTreeWidgetItem *again = nullptr;
        for (int i = 0; i < m_cars->topLevelItemCount() && !again; ++i)
            if (m_cars->topLevelItem(i)->data(0, CarRole).toString() == chosen)
                again = m_cars->topLevelItem(i);
        if (!again && m_cars->topLevelItemCount() > 0)
            again = m_cars->topLevelItem(0);
        m_cars->setCurrentItem(again);
    }
    m_cars->resizeColumnToContents(0);
    m_cars->resizeColumnToContents(1);
    m_cars->setUpdatesEnabled(true);
    // Only one reason is shown, in this order: a search error, then no cars, then a list that was
    // cut. The offline line is then put above any of them on a line of its own.
    QString note;
    if (!error.isEmpty())
        note = QStringLiteral("The records could not be searched: %1").arg(error);
    else if (cars.empty())
        note = text.isEmpty() ? QStringLiteral("No car in the records yet.")
                              : QStringLiteral("No car matches \"%1\".").arg(text);
    else if (cars.size() > ListLimit)
        note = QStringLiteral("The first %1 cars are listed: type more to narrow the search.").arg(ListLimit);
    // Records on a workshop's server out of its reach: only the cars this laptop knows.
    if (const records::RecordsStatus s = m_records.status(); s.shared && !s.reached)
        note = QStringLiteral("Offline: the cars this laptop knows (the workshop server is not reached).")
            + (note.isEmpty() ? QString() : QStringLiteral("\n") + note);
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    // Needed because the blocked setCurrentItem above sent no signal.
    showTimeline();
}

// Two passes: first the cars as currently listed. If the car is not there, clearing the search
// refills the list through textChanged, and the second pass looks again. If the car is still
// missing, the selection stays as it was.
void RecordsDialog::selectCar(const QString &carId)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < m_cars->topLevelItemCount(); ++i) {
            if (m_cars->topLevelItem(i)->data(0, CarRole).toString() == carId) {
                m_cars->setCurrentItem(m_cars->topLevelItem(i));
                return;
            }
        }
        // Hidden by the search: every car again.
        m_search->clear();
    }
}

// Empty when no row is current, which happens when the list is empty.
QString RecordsDialog::selectedCarId() const
{
    const QTreeWidgetItem *item = m_cars->currentItem();
    return item ? item->data(0, CarRole).toString() : QString();
}

// The plate column of each car row, in list order, skipping the "(no car)" row.
QStringList RecordsDialog::listedPlates() const
{
    QStringList plates;
    for (int i = 0; i < m_cars->topLevelItemCount(); ++i)
        if (m_cars->topLevelItem(i)->data(0, CarRole).toString() != UnassignedId)
            plates << m_cars->topLevelItem(i)->text(0);
    return plates;
}

// Maps any timeline item to its entry in m_visits. An item without VisitRole, such as the "No
// visit recorded yet." row, or an index outside m_visits, gives null.
const records::VisitRecord *RecordsDialog::visitOf(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    const QVariant index = item->data(0, VisitRole);
    if (!index.isValid())
        return nullptr;
    const int i = index.toInt();
    // The pointer stays valid only until showTimeline next clears m_visits.
    return i >= 0 && i < static_cast<int>(m_visits.size()) ? &m_visits[static_cast<std::size_t>(i)] : nullptr;
}

QString RecordsDialog::selectedVisitId() const
{
    const records::VisitRecord *v = visitOf(m_timeline->currentItem());
    return v ? v->visit.id : QString();
}

// A report line's own id comes first. Otherwise, for a heading or any other line of a visit, the
// last of the visit's reports is used, and the id is empty when the visit has none.
QString RecordsDialog::selectedReportId() const
{
    const QTreeWidgetItem *item = m_timeline->currentItem();
    if (!item)
        return QString();
    const QString own = item->data(0, ReportRole).toString();
    if (!own.isEmpty())
        return own;
    const records::VisitRecord *v = visitOf(item);
    return v && !v->reports.empty() ? v->reports.back().id : QString();
}

// Looks for that id among the same visit's reports and gives an empty name when it is not among
// them.
QString RecordsDialog::selectedReportName() const
{
    const QString id = selectedReportId();
    const records::VisitRecord *v = visitOf(m_timeline->currentItem());
    if (v)
        for (const records::VisitReport &r : v->reports)
            if (r.id == id)
                return r.fileName;
    return QString();
}

// Refills m_visits and the tree for the current row. The "(no car)" row gives the unassigned
// visits, a car gives its timeline and summary, and no row gives an empty view.
void RecordsDialog::showTimeline()
{
    const QString carId = selectedCarId();
    // Called only when set; its id adds "(this visit)" to that visit's heading.
    const QString current = currentVisit ? currentVisit() : QString();
    m_visits.clear();
    if (carId == UnassignedId) {
        // Each unassigned visit is read again as a full record, and one that cannot be read is
        // skipped, so the indices follow m_visits and not the unassigned list.
        for (const records::Visit &visit : m_records.unassignedVisits(ListLimit))
            if (std::optional<records::VisitRecord> record = m_records.visitRecord(visit.id))
                m_visits.push_back(std::move(*record));
        m_car->setText(QStringLiteral("<b>Visits without a car</b><br>Choose a visit and give it to its car."));
    } else if (!carId.isEmpty()) {
        m_visits = m_records.timeline(carId);
        const std::optional<records::CarDetails> car = m_records.carById(carId);
        m_car->setText(car ? carSummary(*car) : QString());
    } else {
        m_car->setText(QString());
    }
    m_shownCar = carId;
    m_timeline->setUpdatesEnabled(false);
    m_timeline->clear();
    for (std::size_t i = 0; i < m_visits.size(); ++i) {
        const records::VisitRecord &v = m_visits[i];
        auto *top = new QTreeWidgetItem(m_timeline);
        QString heading = visitHeading(v.visit);
        if (!current.isEmpty() && v.visit.id == current)
            heading += QStringLiteral("  (this visit)");
        top->setText(0, heading);
        top->setToolTip(0, visitPort(v.visit));
        // The heading and each of its lines store the same index, so whichever line is selected
        // leads back to its visit.
        top->setData(0, VisitRole, static_cast<int>(i));
        QFont bold = top->font(0);
        bold.setBold(true);
        top->setFont(0, bold);
        // A visit without an image still gets its lines, built against an empty ImageBytes.
        const std::optional<ImageBytes> image = visitImage(m_records, v.visit);
        const ImageBytes shownOn = image ? *image : ImageBytes {};
        for (const TimelineLine &line : visitLines(v, shownOn, timeBases, texts, faultTexts)) {
            auto *item = new QTreeWidgetItem(top);
            item->setText(0, line.text);
            item->setToolTip(0, line.text);
            item->setData(0, VisitRole, static_cast<int>(i));
            if (!line.reportId.isEmpty()) {
                item->setData(0, ReportRole, line.reportId);
                item->setData(0, ReportNameRole, line.reportName);
            }
            if (line.kind == TimelineLine::Kind::Faults)
                item->setForeground(0, QColor(0xa0, 0x30, 0x00));
        }
        // The newest visit open, the older ones folded.
        top->setExpanded(i < 3);
    }
    // This call is not blocked, so currentItemChanged already runs updateButtons; the call at the
    // end also covers an empty timeline.
    if (m_timeline->topLevelItemCount() > 0)
        m_timeline->setCurrentItem(m_timeline->topLevelItem(0));
    m_timeline->setUpdatesEnabled(true);
    // Added after the current item is chosen and marked only as enabled, so the row cannot be
    // selected and carries no VisitRole. It appears only when a car or the "(no car)" row is
    // chosen.
    if (m_visits.empty() && !carId.isEmpty()) {
        auto *none = new QTreeWidgetItem(m_timeline);
        none->setText(0, QStringLiteral("No visit recorded yet."));
        none->setFlags(Qt::ItemIsEnabled);
    }
    updateButtons();
}

void RecordsDialog::updateButtons()
{
    const QString carId = selectedCarId();
    const bool realCar = !carId.isEmpty() && carId != UnassignedId;
    const records::VisitRecord *v = visitOf(m_timeline->currentItem());
    // The compare, load and save buttons need an image, meaning the visit has at least one of the
    // left or found hashes.
    const bool image = v && (!v->visit.leftHash.isEmpty() || !v->visit.foundHash.isEmpty());
    const QString current = currentVisit ? currentVisit() : QString();
    m_details->setEnabled(realCar);
    m_assignCurrent->setEnabled(realCar && !current.isEmpty());
    // Shown only while a visit is connected, and enabled only when a real car is chosen.
    m_assignCurrent->setVisible(!current.isEmpty());
    m_compare->setEnabled(image);
    m_load->setEnabled(image);
    m_save->setEnabled(image);
    m_report->setEnabled(!selectedReportId().isEmpty());
    m_assignVisit->setEnabled(v != nullptr);
    // Giving a visit to a car is offered for unassigned visits and for the connected visit itself,
    // and is enabled once any visit line is selected.
    m_assignVisit->setVisible(carId == UnassignedId || (v && v->visit.id == current));
}

} // namespace kelvane
