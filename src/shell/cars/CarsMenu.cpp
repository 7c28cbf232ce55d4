/*
 * Adds the cars menu and a workshop item in the options menu, and ties the window's visit (the
 * CarVisit in AppState) to the recognition bar, the edit menu's History list and a records dialog.
 * Connection events drive the visit: connected() ends any visit still open, begins a new one and
 * shows its recognition, while connectionEnding() ends it. A single-shot timer, restarted by each
 * journal change during a visit, stores the controller's image as the visit's last known. Most
 * actions first go through recordsUsable(), which opens records still pending. The records dialog
 * is created once and refreshed after cars or visits change.
 */
#include "CarsMenu.h"

#include "AppState.h"
#include "CarDialog.h"
#include "CompareDialog.h"
#include "EditMenu.h"
#include "FieldTable.h"
#include "FileMenu.h"
#include "ImageCompare.h"
#include "JournalPolicy.h"
#include "ParameterFile.h"
#include "RecognitionBar.h"
#include "RecordsDialog.h"
#include "ReportContent.h"
#include "ReportLanguage.h"
#include "Timeline.h"
#include "UserInteraction.h"
#include "UserOptions.h"
#include "WorkshopDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace kelvane {

namespace {

// A change is kept as the visit's last known image this long after it, so that a run of arrow
// keys makes one write, not one per step.
constexpr int LastKnownDelayMs = 2000;

// Writes a compare row as the caption, the value on the ECU side, then the value on the file side,
// e.g. "caption: 1 -> 2".
QString differenceLine(const CompareRow &r)
{
    return QStringLiteral("%1: %2 -> %3").arg(r.caption, r.ecu, r.file);
}

} // namespace

// The window is the QObject parent, so this object is destroyed along with the window.
CarsMenu::CarsMenu(QMainWindow &window, QMenu *after, QMenu &options, RecognitionBar &bar, FileMenu &files,
    EditMenu &edit, AppState &state, UserInteraction &user)
    : QObject(&window)
    , m_window(window)
    , m_bar(bar)
    , m_files(files)
    , m_edit(edit)
    , m_state(state)
    , m_user(user)
{
    setObjectName(QStringLiteral("CarsMenu"));
    // exeDir is one of the places windowLanguage looks in; reports opened from the records are
    // written into reportFolder, under the temporary location.
    exeDir = QCoreApplication::applicationDirPath();
    reportFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                       .filePath(QStringLiteral("kelvane-reports"));
    auto *menu = new QMenu(QStringLiteral("cars"), &window);
    menu->setObjectName(QStringLiteral("cars1"));
    QMenuBar *menuBar = window.menuBar();
    const QList<QAction *> items = menuBar->actions();
    // The menu goes right after `after` in the menu bar. For example, with `after` at index 2 of 5
    // items, it is inserted before item 3. When `after` is null, not found or last, the menu is
    // appended at the end.
    const int at = after ? static_cast<int>(items.indexOf(after->menuAction())) : -1;
    if (at >= 0 && at + 1 < items.size())
        menuBar->insertMenu(items.at(at + 1), menu);
    else
        menuBar->addMenu(menu);
    m_thisCar = menu->addAction(QStringLiteral("this car..."));
    m_thisCar->setObjectName(QStringLiteral("thisCar1"));
    m_records = menu->addAction(QStringLiteral("records..."));
    m_records->setObjectName(QStringLiteral("records1"));
    // A text field with the focus keeps Ctrl+K (it deletes to the end of the line there): the
    // window's shortcut guard leaves a field the keys it edits with.
    m_records->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // The workshop item is parented to the options menu and sits below a new separator there.
    m_workshop = new QAction(QStringLiteral("workshop..."), &options);
    m_workshop->setObjectName(QStringLiteral("workshop1"));
    options.addSeparator();
    options.addAction(m_workshop);
    connect(m_thisCar, &QAction::triggered, this, &CarsMenu::thisCar1Click);
    connect(m_records, &QAction::triggered, this, &CarsMenu::records1Click);
    connect(m_workshop, &QAction::triggered, this, &CarsMenu::workshop1Click);

    // The bar's four choices lead to the same handlers as the menu; "other car" opens the records
    // so any car can be picked.
    connect(&m_bar, &RecognitionBar::thisCarChosen, this, &CarsMenu::chooseProposedCar);
    connect(&m_bar, &RecognitionBar::newCarChosen, this, &CarsMenu::chooseNewCar);
    connect(&m_bar, &RecognitionBar::otherCarChosen, this, &CarsMenu::chooseOtherCar);
    connect(&m_bar, &RecognitionBar::notNowChosen, this, &CarsMenu::notNow);

    // This is assigned, not chained: any handler set on visit.changed before is replaced. The
    // journal's handler below is chained instead.
    m_state.visit.changed = [this] { visitChanged(); };
    // History lists the current car's entries (or this visit's while no car is chosen).
    m_edit.historySource = [this] {
        // The texts are kept in a member so that historyActionWords, called later, uses the same
        // language the entries were put into words with.
        m_historyTexts = windowLanguage();
        const LanguageTexts &texts = m_historyTexts;
        return m_state.visit.historyEntries([&texts](const FieldDef &field) {
            // Testing the first character means a field with an empty control name gets an empty
            // caption.
            return field.control[0] ? journalActionName(QString::fromLatin1(field.control), texts) : QString();
        });
    };
    m_edit.historyActionWords = [this](const QString &action) { return journalActionName(action, m_historyTexts); };
    m_edit.historyTitle = [this] {
        if (const auto &car = m_state.visit.car())
            return QStringLiteral("History - %1").arg(car->title());
        return m_state.visit.active() ? QStringLiteral("History - this visit (no car chosen)")
                                      : QStringLiteral("History");
    };
    m_edit.historyEmptyNote = [this] {
        if (const auto &car = m_state.visit.car())
            return QStringLiteral("Nothing has been sent to %1's controller yet.").arg(car->plate);
        return m_state.visit.active() ? QStringLiteral("Nothing has been sent to the controller in this visit yet.")
                                      : QStringLiteral("Nothing has been sent to a controller yet.");
    };
    // After every change the controller's image is kept as the visit's last known, a moment later.
    m_lastKnown = new QTimer(this);
    m_lastKnown->setSingleShot(true);
    m_lastKnown->setInterval(LastKnownDelayMs);
    connect(m_lastKnown, &QTimer::timeout, this, &CarsMenu::keepLastKnownNow);
    // The handler already set is captured and called first, so its work goes on. After it, during
    // a visit, the timer restarts: changes at 0, 1.5 and 3 s lead to one write, at 5 s.
    std::function<void()> before = m_state.journal.changed;
    m_state.journal.changed = [this, before] {
        if (before)
            before();
        if (m_state.visit.active())
            m_lastKnown->start();
    };
}

RecordsDialog *CarsMenu::recordsDialog() const
{
    return m_dialog;
}

LanguageTexts CarsMenu::windowLanguage() const
{
    // The language is loaded anew on each call, from the start directory and the program's folder.
    return report::loadReportLanguage(QString(), QString::fromStdString(m_state.startDirectory), exeDir).texts;
}

bool CarsMenu::recordsUsable()
{
    // available() also opens records that are still pending, so menu actions are one place where a
    // deferred open happens.
    if (m_state.visit.available())
        return true;
    const QString why = m_state.visit.openError();
    // The records are not open yet there is no error: no open was tried in this run.
    m_user.message(why.isEmpty() ? QStringLiteral("No car records are open in this run.")
                                 : QStringLiteral("The car records could not be opened: %1").arg(why));
    return false;
}

// ---------------------------------------------------------------------------------------------------
// The visit

void CarsMenu::connected(const std::optional<ImageBytes> &found)
{
    // A visit still open (a lost link found again with other settings) ends with what the
    // program held of that controller.
    connectionEnding();
    // The visit stays inactive when the records are unusable; the recognition bar is then not
    // shown.
    m_state.visit.begin(m_state.session, found, report::portDescription(m_state.session));
    if (m_state.visit.active())
        showRecognition();
}

void CarsMenu::connectionEnding()
{
    // Stopping the timer drops a pending last-known write, since end() below stores the image left
    // in any case.
    m_lastKnown->stop();
    if (!m_state.visit.active())
        return;
    // What the program holds is what the controller holds, unless an upload was cut off or blocks
    // of the image were never read: then the last image known is kept.
    const bool known = !m_state.journal.uploadInterrupted() && m_state.session.connection.rejectedBlocks().empty();
    // With nullptr, the records keep whatever last known image keepLastKnownNow stored before.
    m_state.visit.end(known ? &m_state.session.image.bytes : nullptr);
}

void CarsMenu::keepLastKnownNow()
{
    // Reached from the timer or directly after an upload; stopping the timer here avoids a second
    // write for the same change.
    m_lastKnown->stop();
    // The same condition as in connectionEnding: an image that may differ from the controller's is
    // not stored as the last known.
    if (m_state.visit.active() && !m_state.journal.uploadInterrupted()
        && m_state.session.connection.rejectedBlocks().empty())
        m_state.visit.keepLastKnown(m_state.session.image.bytes);
}

void CarsMenu::showRecognition()
{
    const records::Recognition &r = m_state.visit.recognition();
    const std::optional<ImageBytes> &found = m_state.visit.found();
    // Without a whole image read at connect there is nothing to recognise, so the bar says so
    // instead.
    if (!found) {
        m_bar.proposeUnread();
        return;
    }
    QStringList differences;
    // Only a near match lists differences, between r.left (the image the proposed car was left
    // with) and the image found now.
    if (r.kind == records::MatchKind::Near) {
        ParameterImage then, now;
        then.bytes = r.left;
        now.bytes = *found;
        // As the compare dialog lists them: the value the car was left with, then the controller's.
        for (const CompareRow &row : compareRows(compareImages(then, now, m_state.session.timeBases), &m_window))
            differences << differenceLine(row);
    }
    m_bar.propose(r, differences);
}

void CarsMenu::visitChanged()
{
    const auto &car = m_state.visit.car();
    const QString plate = car ? car->plate : QString();
    // The bar's proposal goes away once a car is chosen or the visit has ended; while the visit
    // has no car, it stays.
    if (car || !m_state.visit.active())
        m_bar.dismiss();
    // plateChanged is emitted only when the plate differs from the last one shown; assigning the
    // same car again emits nothing.
    if (plate != m_shownPlate) {
        m_shownPlate = plate;
        emit plateChanged(plate);
    }
    // An open records dialog follows each change of the visit.
    if (m_dialog && m_dialog->isVisible())
        refreshDialog();
}

void CarsMenu::chooseProposedCar()
{
    const records::Recognition &r = m_state.visit.recognition();
    // None means no car was proposed, so there is nothing to assign.
    if (r.kind == records::MatchKind::None)
        return;
    // The car as it is stored now (its details may have changed since the recognition).
    const std::optional<records::CarDetails> car = m_state.visit.records().carById(r.car.id);
    QString error;
    if (!m_state.visit.assign(car ? *car : r.car, &error))
        m_user.message(QStringLiteral("The visit was not given to %1: %2").arg(r.car.plate, error));
}

void CarsMenu::chooseNewCar()
{
    if (!recordsUsable())
        return;
    // An empty CarDetails has no id, so the dialog adds a new car.
    const std::optional<records::CarDetails> car = runCarDialog({});
    if (!car)
        return;
    QString error;
    // Without an active visit the new car is only stored; with one, the visit is also given to it.
    if (m_state.visit.active() && !m_state.visit.assign(*car, &error))
        m_user.message(QStringLiteral("%1 is kept, but the visit was not given to it: %2").arg(car->plate, error));
    refreshDialog();
}

void CarsMenu::chooseOtherCar()
{
    // Choosing another car means picking it in the records dialog.
    records1Click();
}

void CarsMenu::notNow()
{
    // The visit stays a car not yet named; it can be given its car from the records later.
    m_bar.dismiss();
}

std::optional<records::CarDetails> CarsMenu::runCarDialog(const records::CarDetails &car)
{
    CarDialog dialog(&m_window, m_state.visit.records(), m_user, car);
    const int answer = m_user.runDialog(dialog);
    // "forget customer" is stored at once, whatever the answer.
    if (!dialog.car().id.isEmpty())
        m_state.visit.carChanged(dialog.car());
    // The car is returned only when the dialog closed through a successful save.
    if (answer != QDialog::Accepted)
        return std::nullopt;
    return dialog.car();
}

// ---------------------------------------------------------------------------------------------------
// The menu

void CarsMenu::thisCar1Click()
{
    if (!recordsUsable())
        return;
    // The records are usable here, but without a connection there is no visit to show a car for.
    if (!m_state.visit.active()) {
        m_user.message(QStringLiteral("No controller is connected, so there is no car of this visit. The records "
                                      "(Ctrl+K) list every car."));
        return;
    }
    if (const auto &car = m_state.visit.car()) {
        // Its details as stored now (another window or kelvane-cli may have saved them).
        const std::optional<records::CarDetails> stored = m_state.visit.records().carById(car->id);
        // The result is not used: runCarDialog has already handed any saved version to the visit.
        runCarDialog(stored ? *stored : *car);
        refreshDialog();
        return;
    }
    // An active visit with no car: the car made here is also assigned to the visit.
    chooseNewCar();
}

void CarsMenu::records1Click()
{
    if (!recordsUsable())
        return;
    // The dialog is created once and kept; later calls only refresh it and bring it forward.
    if (!m_dialog) {
        m_dialog = new RecordsDialog(m_window, m_state.visit.records());
        // The dialog asks for the current visit's id each time it needs it, so the id stays
        // current as visits begin and end.
        m_dialog->currentVisit = [this] { return m_state.visit.visitId(); };
        connect(m_dialog, &RecordsDialog::compareVisit, this, &CarsMenu::compareVisit);
        connect(m_dialog, &RecordsDialog::loadVisit, this, &CarsMenu::loadVisit);
        connect(m_dialog, &RecordsDialog::saveVisit, this, &CarsMenu::saveVisit);
        connect(m_dialog, &RecordsDialog::openReport, this, &CarsMenu::openReport);
        connect(m_dialog, &RecordsDialog::assignCurrent, this, &CarsMenu::assignCurrentTo);
        connect(m_dialog, &RecordsDialog::assignVisit, this, &CarsMenu::assignVisit);
        connect(m_dialog, &RecordsDialog::editCar, this, &CarsMenu::editCar);
        connect(m_dialog, &RecordsDialog::newCar, this, &CarsMenu::newCarInRecords);
    }
    // The changes in the language the window shows.
    m_dialog->texts = windowLanguage();
    m_dialog->faultTexts = m_state.errorMemory.texts;
    m_dialog->timeBases = m_state.session.timeBases;
    refreshDialog();
    // When the visit has a car, the dialog opens with that car selected.
    if (const auto &car = m_state.visit.car())
        m_dialog->selectCar(car->id);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    // The search field gets the focus with its text selected, so typing replaces the last search.
    m_dialog->searchField()->setFocus();
    m_dialog->searchField()->selectAll();
}

void CarsMenu::refreshDialog()
{
    if (m_dialog) {
        // The time bases are copied again because the session's may have changed since the dialog
        // was made.
        m_dialog->timeBases = m_state.session.timeBases;
        m_dialog->refresh();
    }
}

void CarsMenu::workshop1Click()
{
    // Shows where the records are, or why they are not open.
    const QString at = m_state.visit.available() ? m_state.visit.records().location()
                                                 : QStringLiteral("(not open) %1").arg(m_state.visit.openError());
    WorkshopDialog dialog(&m_window, records::readUserOptions(m_state.optionsPath), at);
    if (m_user.runDialog(dialog) != QDialog::Accepted)
        return;
    // Read again: only the workshop's lines change, whatever else was saved meanwhile.
    records::UserOptions options = records::readUserOptions(m_state.optionsPath);
    options.workshopName = dialog.options().workshopName;
    options.workshopAddress = dialog.options().workshopAddress;
    QString error;
    if (!records::writeUserOptions(options, &error, m_state.optionsPath))
        m_user.message(QStringLiteral("The workshop's name and address were not saved: %1").arg(error));
}

// ---------------------------------------------------------------------------------------------------
// A visit of the records

QString CarsMenu::visitName(const records::Visit &visit)
{
    // Without a car: "the visit of <day>"; with one: "the visit of WX 12345 on <day>", or "a car"
    // when the car is no longer in the records.
    const QString day = dayText(visit.started.toLocalTime().date());
    if (visit.carId.isEmpty())
        return QStringLiteral("the visit of %1").arg(day);
    const std::optional<records::CarDetails> car = m_state.visit.records().carById(visit.carId);
    return QStringLiteral("the visit of %1 on %2").arg(car ? car->plate : QStringLiteral("a car"), day);
}

std::optional<ImageBytes> CarsMenu::imageOf(const QString &visitId, records::Visit *out)
{
    // Nothing is returned for an empty id or unusable records; `out` is set only when an image is
    // found.
    if (visitId.isEmpty() || !recordsUsable())
        return std::nullopt;
    const std::optional<records::Visit> visit = m_state.visit.records().visit(visitId);
    std::optional<ImageBytes> image = visit ? visitImage(m_state.visit.records(), *visit) : std::nullopt;
    if (!image) {
        m_user.message(QStringLiteral("The records hold no settings of this visit."));
        return std::nullopt;
    }
    if (out)
        *out = *visit;
    return image;
}

void CarsMenu::compareVisit(const QString &visitId)
{
    records::Visit visit;
    const std::optional<ImageBytes> image = imageOf(visitId, &visit);
    if (!image)
        return;
    ParameterImage theirs;
    theirs.bytes = *image;
    // The window's current image is compared with the visit's, and rows come out as the compare
    // dialog lists them.
    const ImageComparison comparison = compareImages(m_state.session.image, theirs, m_state.session.timeBases);
    const std::vector<CompareRow> rows = compareRows(comparison, &m_window);
    const QString name = visitName(visit);
    CompareDialog dialog(&m_window, name, rows, QString(), m_state.session.conn.Connected);
    dialog.setWindowTitle(QStringLiteral("compare with ECU - %1").arg(name));
    // Rows with a field count as settings; the rest are map values or other bytes. For example, 5
    // rows, 3 with a field: "3 setting(s) and 2 map value(s) or other byte(s)".
    int settings = 0;
    for (const CompareRow &r : rows)
        settings += r.field.isEmpty() ? 0 : 1;
    QString text = rows.empty()
        ? QStringLiteral("The ECU holds the same settings and maps as %1 left.").arg(name)
        : QStringLiteral("Loading the settings of %1 changes %2 setting(s) and %3 map value(s) or other byte(s).")
              .arg(name)
              .arg(settings)
              .arg(static_cast<int>(rows.size()) - settings);
    if (!m_state.session.conn.Connected)
        text += QStringLiteral("\nNo ECU is connected: compared with the settings the window shows.");
    text += QStringLiteral("\nNothing has been sent to the ECU.");
    dialog.summary()->setText(text);
    // Only accepting the dialog uploads; comparing itself sends nothing.
    if (m_user.runDialog(dialog) == QDialog::Accepted)
        upload(*image, name);
}

void CarsMenu::loadVisit(const QString &visitId)
{
    records::Visit visit;
    const std::optional<ImageBytes> image = imageOf(visitId, &visit);
    if (!image)
        return;
    // Comparing works without a connection, but loading needs one.
    if (!m_state.session.conn.Connected) {
        m_user.message(QString::fromUtf8(NoConnectionText));
        return;
    }
    const QString name = visitName(visit);
    if (!m_user.confirm(QStringLiteral("load to ECU"),
            QStringLiteral("Load the settings of %1 into the ECU?\nThe ECU's settings are kept as a restore point "
                           "first.")
                .arg(name)))
        return;
    upload(*image, name);
}

bool CarsMenu::upload(const ImageBytes &image, const QString &name)
{
    // The upload goes through the file menu, labelled "load <name>" and of the kind "visit".
    const UploadResult r = m_files.uploadImage(image, QStringLiteral("load %1").arg(name).toStdString(), "visit");
    const QString restore = r.restorePoint.isEmpty()
        ? QString()
        : QStringLiteral("\nThe ECU's settings from before are kept as a restore point:\n%1")
              .arg(QDir::toNativeSeparators(r.restorePoint));
    if (r.ok()) {
        m_user.message(QStringLiteral("The settings of %1 are loaded into the ECU.%2").arg(name, restore));
        // After a successful upload the new image is stored as the last known at once, without
        // waiting for the timer.
        keepLastKnownNow();
        return true;
    }
    m_user.message(QStringLiteral("The settings of %1 were not loaded into the ECU: %2%3")
                       .arg(name, QString::fromStdString(r.message), restore));
    return false;
}

void CarsMenu::saveVisit(const QString &visitId)
{
    const std::optional<ImageBytes> image = imageOf(visitId, nullptr);
    if (!image)
        return;
    const QString folder = parameterDirectory(QString::fromStdString(m_state.startDirectory));
    if (!QDir().mkpath(folder)) {
        m_user.message(QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    const QString path = m_user.chooseParameterFile(
        { FileDialogRequest::Mode::Save, QStringLiteral("save the visit's settings"), folder });
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveParameterFile(path, *image, &error))
        m_user.message(QStringLiteral("The parameter file was not saved.\n%1").arg(error));
}

void CarsMenu::openReport(const QString &reportId, const QString &fileName)
{
    if (reportId.isEmpty() || !recordsUsable())
        return;
    const std::optional<QByteArray> pdf = m_state.visit.records().reportPdf(reportId);
    if (!pdf) {
        m_user.message(QStringLiteral("The report could not be read from the records: %1")
                           .arg(m_state.visit.records().lastError()));
        return;
    }
    // The desktop's viewer opens a file: the report is written out under the name it was saved as.
    QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty())
        name = QStringLiteral("report-%1.pdf").arg(reportId.left(8));
    QDir().mkpath(reportFolder);
    const QString path = QDir(reportFolder).filePath(name);
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit; a failed open, a short write or a failed
    // commit shows the error instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(*pdf) != pdf->size() || !file.commit()) {
        m_user.message(QStringLiteral("The report could not be written to %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    // The written file is handed to the desktop as a local file URL to open.
    if (!m_user.openFolder(QUrl::fromLocalFile(path)))
        m_user.message(QStringLiteral("The report is at %1; no viewer could be started for it.")
                           .arg(QDir::toNativeSeparators(path)));
}

void CarsMenu::assignCurrentTo(const QString &carId)
{
    if (!recordsUsable() || carId.isEmpty())
        return;
    const std::optional<records::CarDetails> car = m_state.visit.records().carById(carId);
    // A car no longer in the records is skipped without a message.
    if (!car)
        return;
    QString error;
    if (!m_state.visit.assign(*car, &error))
        m_user.message(QStringLiteral("The visit was not given to %1: %2").arg(car->plate, error));
}

void CarsMenu::assignVisit(const QString &visitId)
{
    if (!recordsUsable() || visitId.isEmpty())
        return;
    const std::optional<QString> typed
        = m_user.askText(QStringLiteral("give the visit to a car"), QStringLiteral("Registration plate:"), QString());
    if (!typed)
        return;
    // Only the first line of the typed text counts, trimmed: "WX 12345\nmore" gives "WX 12345".
    const QString plate = typed->section(QLatin1Char('\n'), 0, 0).trimmed();
    records::CarRecords &records = m_state.visit.records();
    std::optional<records::CarDetails> car = records.carByPlate(plate);
    if (!car) {
        // An unknown plate is checked before a new car is offered, so a plate that fails the check
        // ends here with its reason.
        const QString problem = records::plateProblem(plate);
        if (!problem.isEmpty()) {
            m_user.message(problem);
            return;
        }
        if (!m_user.ask(QStringLiteral("give the visit to a car"),
                QStringLiteral("%1 is not in the records. Add it as a new car?").arg(plate)))
            return;
        records::CarDetails preset;
        preset.plate = plate;
        // The dialog opens preset with the typed plate; cancelling it ends without assigning
        // anything.
        car = runCarDialog(preset);
        if (!car)
            return;
    }
    QString error;
    const bool current = visitId == m_state.visit.visitId();
    // The current visit goes through CarVisit so that the bar, the plate and History follow; any
    // other visit is assigned in the records directly.
    const bool done = current ? m_state.visit.assign(*car, &error) : records.assignVisit(visitId, car->id);
    if (!done)
        m_user.message(
            QStringLiteral("The visit was not given to %1: %2").arg(car->plate, current ? error : records.lastError()));
    refreshDialog();
}

void CarsMenu::editCar(const QString &carId)
{
    if (!recordsUsable() || carId.isEmpty())
        return;
    const std::optional<records::CarDetails> car = m_state.visit.records().carById(carId);
    if (!car)
        return;
    // The returned car is not used: the visit has already taken any saved version, and the dialog
    // is refreshed next.
    runCarDialog(*car);
    refreshDialog();
}

void CarsMenu::newCarInRecords()
{
    if (!recordsUsable())
        return;
    const std::optional<records::CarDetails> car = runCarDialog({});
    if (!car)
        return;
    refreshDialog();
    // The new car is selected in the records dialog, if that dialog exists.
    if (m_dialog)
        m_dialog->selectCar(car->id);
}

} // namespace kelvane
