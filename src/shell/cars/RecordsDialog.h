#pragma once
// "records...": the workshop's cars. A search field finds cars by plate, VIN, customer, make or
// model as the fitter types; the chosen car's details stand above its timeline, newest visit first,
// each visit with the settings it changed in words, the actions, faults, files and reports. From a
// visit the fitter compares its settings with the controller's, loads them into the controller,
// saves them as a parameter file or opens its report; the dialog only asks, the window does it (the
// signals below). Visits not yet given a car are listed under "visits without a car" at the top.
// The dialog is not modal: the readings and the pages go on beside it.

#include "CarRecords.h"
#include "FaultTexts.h"
#include "LanguageFile.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelvane {

class RecordsDialog : public QDialog {
    Q_OBJECT
public:
    RecordsDialog(QWidget &parent, records::CarRecords &records);

    // The id the car list gives the entry that lists the visits without a car.
    static const QString UnassignedId;
    // At most this many cars are listed for a search (the note says when there are more).
    static constexpr int ListLimit = 200;

    // What the timeline is read with: the chosen language, the time bases, the visit in progress
    // (marked in the timeline) and the image of a visit (as left, else as found).
    LanguageTexts texts;
    FaultTexts faultTexts;
    TimeBases timeBases;
    std::function<QString()> currentVisit;

    // Searches again with the field's text and shows the chosen car's timeline again.
    void refresh();
    // Chooses the car (its timeline shown); the search is cleared when it hides the car.
    void selectCar(const QString &carId);

    QString selectedCarId() const;
    // The visit of the chosen timeline line (a visit's heading or any of its lines); empty if none.
    QString selectedVisitId() const;
    // The report of the chosen line, or the visit's latest report; empty if none.
    QString selectedReportId() const;
    // The name the selected report was saved under.
    QString selectedReportName() const;
    // The cars listed now (plates), in their order.
    QStringList listedPlates() const;

    QLineEdit *searchField() const { return m_search; }
    QTreeWidget *carList() const { return m_cars; }
    QTreeWidget *timeline() const { return m_timeline; }

signals:
    void compareVisit(const QString &visitId);
    void loadVisit(const QString &visitId);
    void saveVisit(const QString &visitId);
    void openReport(const QString &reportId, const QString &fileName);
    // The visit of the connected controller is the chosen car's.
    void assignCurrent(const QString &carId);
    // The chosen visit (without a car, or given the wrong one) is to be given a car.
    void assignVisit(const QString &visitId);
    void editCar(const QString &carId);
    void newCar();

private:
    void searchChanged();
    void showTimeline();
    void updateButtons();
    const records::VisitRecord *visitOf(const QTreeWidgetItem *item) const;

    records::CarRecords &m_records;
    QLineEdit *m_search = nullptr;
    QTreeWidget *m_cars = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_car = nullptr;
    QTreeWidget *m_timeline = nullptr;
    QPushButton *m_details = nullptr;
    QPushButton *m_newCar = nullptr;
    QPushButton *m_assignCurrent = nullptr;
    QPushButton *m_compare = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_report = nullptr;
    QPushButton *m_assignVisit = nullptr;
    std::vector<records::VisitRecord> m_visits; // the timeline shown
    QString m_shownCar; // the car whose timeline is shown
};

} // namespace kelvane
