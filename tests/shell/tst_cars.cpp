// The car records in the window, on a scripted controller and a records database of the test's
// own: the recognition bar after a connect (the same settings as a car left them, a near car with
// the settings that differ in words, a car not in the records), giving the visit its car (the
// caption shows the plate), the records dialog (search as the fitter types, a car's timeline, and
// from a visit: compare, load through the upload path, save as a file, open its report), a lost
// link found again with the same settings staying one visit, and the report's header, file name
// and changes of this visit only.
#include "../support/PdfText.h"
#include "../support/WindowRig.h"
#include "CarDialog.h"
#include "CarsMenu.h"
#include "CompareDialog.h"
#include "EditMenu.h"
#include "HistoryDialog.h"
#include "ImageCompare.h"
#include "LinkWatch.h"
#include "LiveRecord.h"
#include "Obd.h"
#include "ParameterFile.h"
#include "RecognitionBar.h"
#include "RecordsDialog.h"
#include "ReportItem.h"
#include "Simulator.h"
#include "TAbNumSpin.h"
#include "UserOptions.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace kelvane;

class TstCars : public QObject, public test::WindowRigFixture {
    Q_OBJECT

    template <class T> T *child(const char *name) { return rig.child<T>(name); }
    records::CarRecords &records() { return state->records; }
    RecognitionBar *bar() { return form->recognitionBar(); }
    QString headline() { return bar()->headline()->text(); }
    bool barShown() { return bar()->isVisibleTo(form.get()); }
    void click(QWidget *parent, const char *name)
    {
        auto *button = parent->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        QVERIFY2(button->isVisibleTo(parent) && button->isEnabled(), name);
        button->click();
    }

    // A car with one visit that left the controller with `image`, ended at `left` (local time).
    records::CarDetails addCar(const QString &plate, const QString &make, const QString &model, const QString &engine,
        const ImageBytes &image, const QDateTime &left, int hw = 2, int sw = 3)
    {
        records::CarDetails c;
        c.plate = plate;
        c.make = make;
        c.model = model;
        c.engine = engine;
        const records::CarResult added = records().addCar(c);
        if (!added.ok())
            qFatal("the car was not added: %s", qPrintable(added.message));
        records::VisitStart start;
        start.carId = added.car.id;
        start.time = left.addSecs(-1800).toUTC();
        start.source = QStringLiteral("window");
        start.hardwareRevision = hw;
        start.softwareRevision = sw;
        start.found = image;
        const QString visit = records().beginVisit(start);
        if (visit.isEmpty() || !records().endVisit(visit, left.toUTC(), &image))
            qFatal("the visit was not kept: %s", qPrintable(records().lastError()));
        return added.car;
    }
    static QDateTime may12() { return QDateTime(QDate(2026, 5, 12), QTime(15, 30)); }
    static ImageBytes factory() { return sim::factoryImage(57600); }
    // The image with two main-map cells raised: a near car.
    static ImageBytes retouched(ImageBytes image)
    {
        image[167 + 8 * 3 + 2] += 4;
        image[167 + 8 * 3 + 3] += 4;
        return image;
    }
    QString visitCar() { return records().visit(state->visit.visitId())->carId; }
    // F10 on the controller holding `image`.
    void connectTo(const ImageBytes &image)
    {
        ecu->image = image;
        QVERIFY(rig.connectEcu());
        rig.decode();
    }
    // The compare dialog's words for the settings that differ from `then` to `now`.
    QStringList differenceWords(const ImageBytes &then, const ImageBytes &now)
    {
        ParameterImage a, b;
        a.bytes = then;
        b.bytes = now;
        QStringList lines;
        for (const CompareRow &r : compareRows(compareImages(a, b, state->session.timeBases), form.get()))
            lines << QStringLiteral("%1: %2 -> %3").arg(r.caption, r.ecu, r.file);
        return lines;
    }
    RecordsDialog *openRecords()
    {
        child<QAction>("records1")->trigger();
        return form->findChild<RecordsDialog *>(QStringLiteral("RecordsDialog"));
    }
    // Fills the car dialog the next question opens and saves it.
    void answerCarDialog(const QString &plate, const QString &vin, const QString &customer = QString())
    {
        rig.user.answerDialog = [plate, vin, customer](QDialog &dialog) {
            auto *d = qobject_cast<CarDialog *>(&dialog);
            if (!d)
                return int(QDialog::Rejected);
            d->findChild<QLineEdit *>(QStringLiteral("EditCarPlate"))->setText(plate);
            d->findChild<QLineEdit *>(QStringLiteral("EditCarVin"))->setText(vin);
            d->findChild<QLineEdit *>(QStringLiteral("EditCarMake"))->setText(QStringLiteral("Toyota"));
            d->findChild<QLineEdit *>(QStringLiteral("EditCarModel"))->setText(QStringLiteral("Corolla"));
            d->findChild<QLineEdit *>(QStringLiteral("EditCarCustomer"))->setText(customer);
            d->findChild<QPushButton *>(QStringLiteral("ButtonCarSave"))->click();
            return d->result();
        };
    }

private slots:
    void init()
    {
        test::WindowRig::Options options;
        options.startImage = factory();
        options.keepWrites = true;
        options.activate = true;
        QVERIFY2(rig.start(options), rig.error.c_str());
        state->startDirectory = rig.journalDir->path().toStdString();
        form->carsMenu()->reportFolder = rig.journalDir->filePath(QStringLiteral("opened"));
    }
    void cleanup() { rig.stop(); }

    // The same settings, a near car, a car not in the records: a bar above the pages, never a
    // question; the visit stays without a car meanwhile and the controller is worked with as ever.
    void theBarNamesTheSameCarANearCarOrNone()
    {
        const records::CarDetails octavia = addCar(QStringLiteral("WX 12345"), QStringLiteral("Skoda"),
            QStringLiteral("Octavia"), QStringLiteral("1.6"), factory(), may12());
        addCar(QStringLiteral("KR 1000"), QStringLiteral("Opel"), QStringLiteral("Astra"), QString(),
            retouched(retouched(factory())), may12().addDays(-3), 2, 2);
        const QSize pages = child<QWidget>("PageControl1")->size();
        connectTo(factory());
        QVERIFY(barShown());
        QCOMPARE(headline(), QStringLiteral("WX 12345, Skoda Octavia 1.6: same settings as left on 12 May 2026"));
        QVERIFY(child<QPushButton>("ButtonRecognitionThisCar")->isVisibleTo(bar()));
        QVERIFY(!child<QPushButton>("ButtonRecognitionNewCar")->isVisibleTo(bar()));
        // The pages make room for the bar; nobody was asked anything; the visit has no car yet.
        QVERIFY(child<QWidget>("PageControl1")->height() < pages.height());
        QVERIFY(child<QWidget>("PageControl1")->geometry().top() >= bar()->geometry().bottom());
        QVERIFY(rig.user.questions.isEmpty() && messages.isEmpty());
        QVERIFY(state->visit.active());
        QVERIFY(visitCar().isEmpty());
        QVERIFY(!form->windowTitle().contains(QStringLiteral("WX 12345")));
        QVERIFY(state->session.polling.lastReplyAccepted());

        // Someone changed two cells since: proposed with the cells that differ, in the compare's words.
        const ImageBytes near = retouched(factory());
        connectTo(near);
        QVERIFY(barShown());
        QVERIFY2(headline().startsWith(QStringLiteral("WX 12345, Skoda Octavia 1.6: 2 settings differ")),
            qPrintable(headline()));
        const QStringList words = differenceWords(factory(), near);
        QCOMPARE(words.size(), 2);
        for (const QString &w : words)
            QVERIFY2(bar()->differences()->text().contains(w), qPrintable(bar()->differences()->text()));
        QCOMPARE(state->visit.recognition().car.id, octavia.id);

        // Another revision of the controller: no car of the records is proposed.
        ecu->sw = 2;
        ecu->image = factory();
        ecu->image[300] ^= 0x55;
        ecu->image[301] ^= 0x55;
        for (int i = 0; i < 60; ++i)
            ecu->image[std::size_t(167 + i)] += 9;
        QVERIFY(rig.connectEcu());
        QVERIFY(barShown());
        QCOMPARE(headline(), QStringLiteral("a car not in the records"));
        QVERIFY(child<QPushButton>("ButtonRecognitionNewCar")->isVisibleTo(bar()));
        QVERIFY(child<QPushButton>("ButtonRecognitionNotNow")->isVisibleTo(bar()));
        QVERIFY(!child<QPushButton>("ButtonRecognitionThisCar")->isVisibleTo(bar()));
        // "not now": the bar goes, the pages take the room back, the visit stays without a car.
        click(bar(), "ButtonRecognitionNotNow");
        QVERIFY(!barShown());
        QCOMPARE(child<QWidget>("PageControl1")->size(), pages);
        QVERIFY(visitCar().isEmpty());
    }

    // "this car": the visit is the car's, the caption shows the plate; a new car typed in the car
    // dialog (its VIN checked) is kept and given the visit.
    void choosingTheCarGivesTheVisitItsCar()
    {
        const records::CarDetails octavia = addCar(QStringLiteral("WX 12345"), QStringLiteral("Skoda"),
            QStringLiteral("Octavia"), QStringLiteral("1.6"), factory(), may12());
        connectTo(factory());
        click(bar(), "ButtonRecognitionThisCar");
        QCOMPARE(visitCar(), octavia.id);
        QVERIFY(!barShown());
        QVERIFY2(form->windowTitle().startsWith(QStringLiteral("WX 12345 - ")), qPrintable(form->windowTitle()));

        // The car before the next connect: its visit ends with the image as the controller holds it.
        const QString first = state->visit.visitId();
        ImageBytes other = factory();
        for (int i = 0; i < 60; ++i)
            other[std::size_t(167 + i)] += 9;
        connectTo(other);
        QVERIFY(records().visit(first)->ended.isValid());
        QVERIFY(!form->windowTitle().contains(QStringLiteral("WX 12345")));
        QCOMPARE(headline(), QStringLiteral("a car not in the records"));

        // A bad VIN keeps "save" off and says why; a good one saves the car and gives it the visit.
        bool refusedFirst = false;
        rig.user.answerDialog = [&refusedFirst](QDialog &dialog) {
            auto *d = qobject_cast<CarDialog *>(&dialog);
            if (!d)
                return int(QDialog::Rejected);
            d->findChild<QLineEdit *>(QStringLiteral("EditCarPlate"))->setText(QStringLiteral("kr-777aa"));
            d->findChild<QLineEdit *>(QStringLiteral("EditCarVin"))->setText(QStringLiteral("WVWZZZ1KZ8W00000I"));
            auto *save = d->findChild<QPushButton *>(QStringLiteral("ButtonCarSave"));
            auto *problem = d->findChild<QLabel *>(QStringLiteral("LabelCarProblem"));
            refusedFirst = !save->isEnabled() && problem->text().contains(QStringLiteral("VIN"));
            d->findChild<QLineEdit *>(QStringLiteral("EditCarVin"))->setText(QStringLiteral("WVWZZZ1KZ8W000001"));
            save->click();
            return d->result();
        };
        click(bar(), "ButtonRecognitionNewCar");
        QVERIFY(refusedFirst);
        const std::optional<records::CarDetails> added = records().carByPlate(QStringLiteral("KR 777AA"));
        QVERIFY(added);
        QCOMPARE(added->vin, QStringLiteral("WVWZZZ1KZ8W000001"));
        QCOMPARE(visitCar(), added->id);
        QVERIFY2(form->windowTitle().startsWith(QStringLiteral("KR-777AA - ")), qPrintable(form->windowTitle()));
        QVERIFY(!barShown());

        // A plate already there: the dialog stays open with the reason, nothing is added.
        const int cars = records().carCount();
        rig.user.answerDialog = [](QDialog &dialog) {
            auto *d = qobject_cast<CarDialog *>(&dialog);
            d->findChild<QLineEdit *>(QStringLiteral("EditCarPlate"))->setText(QStringLiteral("wx12345"));
            d->findChild<QPushButton *>(QStringLiteral("ButtonCarSave"))->click();
            const bool open = d->result() != QDialog::Accepted
                && d->findChild<QLabel *>(QStringLiteral("LabelCarProblem"))->text().contains("already");
            return open ? int(QDialog::Rejected) : int(QDialog::Accepted);
        };
        openRecords()->findChild<QPushButton *>(QStringLiteral("ButtonRecordsNewCar"))->click();
        QCOMPARE(records().carCount(), cars);
    }

    // Later, from the records: "not now", then Ctrl+K, the car found, "the connected car is this one";
    // an older visit without a car is given its car by the plate, typed in any spelling.
    void aVisitIsGivenItsCarLaterFromTheRecords()
    {
        const records::CarDetails octavia = addCar(QStringLiteral("WX 12345"), QStringLiteral("Skoda"),
            QStringLiteral("Octavia"), QStringLiteral("1.6"), retouched(factory()), may12());
        connectTo(factory());
        const QString earlier = state->visit.visitId();
        connectTo(factory());
        click(bar(), "ButtonRecognitionNotNow");
        form->F3parameters1Click();
        child<QWidget>("PageControl1")->setFocus();
        QTest::keyClick(form.get(), Qt::Key_K, Qt::ControlModifier);
        auto *dialog = form->findChild<RecordsDialog *>(QStringLiteral("RecordsDialog"));
        QVERIFY(dialog && dialog->isVisible());
        QTest::keyClicks(dialog->searchField(), QStringLiteral("wx 123"));
        QCOMPARE(dialog->listedPlates(), QStringList { QStringLiteral("WX 12345") });
        click(dialog, "ButtonRecordsAssignCurrent");
        QCOMPARE(visitCar(), octavia.id);
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("WX 12345 - ")));
        // The visit in progress now stands first in the car's timeline.
        QVERIFY2(dialog->timeline()->topLevelItem(0)->text(0).endsWith(QStringLiteral("(this visit)")),
            qPrintable(dialog->timeline()->topLevelItem(0)->text(0)));

        // The earlier visit is listed under "(no car)" and given to the car by its plate.
        dialog->searchField()->clear();
        QCOMPARE(dialog->carList()->topLevelItem(0)->text(0), QStringLiteral("(no car)"));
        dialog->carList()->setCurrentItem(dialog->carList()->topLevelItem(0));
        QCOMPARE(dialog->timeline()->topLevelItemCount(), 1);
        dialog->timeline()->setCurrentItem(dialog->timeline()->topLevelItem(0));
        QCOMPARE(dialog->selectedVisitId(), earlier);
        rig.user.answerText = [](const QString &, const QString &) { return std::optional<QString>("wx-12345"); };
        click(dialog, "ButtonVisitAssign");
        QCOMPARE(records().visit(earlier)->carId, octavia.id);
        QVERIFY(records().unassignedVisits().empty());
        QCOMPARE(records().timeline(octavia.id).size(), std::size_t(3));
    }

    // Where the platform makes Ctrl+K a text field's key (it deletes to the end of the line on X11),
    // an editable field keeps it; elsewhere it opens the records from the field as from anywhere.
    void ctrlKInATextField()
    {
        form->F3parameters1Click();
        QDoubleSpinBox *edit = form->findChild<TAbNumSpin *>()->spinBox();
        edit->setFocus();
        QLineEdit *text = edit->findChild<QLineEdit *>();
        text->setCursorPosition(0);
        const QString before = text->text();
        QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
        auto *dialog = form->findChild<RecordsDialog *>(QStringLiteral("RecordsDialog"));
        const bool fieldsKey
            = QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).contains(QKeySequence(Qt::CTRL | Qt::Key_K));
        QCOMPARE(dialog && dialog->isVisible(), !fieldsKey);
        QCOMPARE(text->text().isEmpty(), fieldsKey && !before.isEmpty());
    }

    // Search as the fitter types: by plate in any spelling, VIN, customer, make or model.
    void theRecordsFindCarsAsTyped()
    {
        for (const auto &[plate, make, model, vin, customer] : std::vector<std::array<QString, 5>> {
                 { "WX 12345", "Skoda", "Octavia", "TMBAG7NE0H0123456", "Jan Kowalski" },
                 { "KR 777AA", "Toyota", "Corolla", "", "Anna Nowak" }, { "PO 5555", "Skoda", "Fabia", "", "" } }) {
            records::CarDetails c;
            c.plate = plate;
            c.make = make;
            c.model = model;
            c.vin = vin;
            c.customerName = customer;
            QVERIFY2(records().addCar(c).ok(), qPrintable(records().lastError()));
        }
        RecordsDialog *dialog = openRecords();
        QVERIFY(dialog);
        QCOMPARE(dialog->listedPlates(), (QStringList { "KR 777AA", "PO 5555", "WX 12345" }));
        const std::pair<const char *, QStringList> searches[]
            = { { "skoda", { "PO 5555", "WX 12345" } }, { "wx-1234", { "WX 12345" } }, { "TMBAG7", { "WX 12345" } },
                  { "nowak", { "KR 777AA" } }, { "fabia", { "PO 5555" } }, { "x'); DROP TABLE cars;--", {} } };
        for (const auto &[typed, plates] : searches) {
            dialog->searchField()->clear();
            QTest::keyClicks(dialog->searchField(), QString::fromUtf8(typed));
            QVERIFY2(dialog->listedPlates() == plates, typed);
        }
        QCOMPARE(records().carCount(), 3);
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("LabelRecordsNote"))->text().contains("No car matches"));
    }

    // From a visit of the records: the compare dialog lists what loading it would change (nothing
    // sent), "load to ECU..." uploads it after a restore point, "save as file..." writes it, and a
    // kept report opens under its own name.
    void aVisitIsComparedLoadedSavedAndItsReportOpened()
    {
        const ImageBytes then = retouched(factory());
        const records::CarDetails octavia = addCar(QStringLiteral("WX 12345"), QStringLiteral("Skoda"),
            QStringLiteral("Octavia"), QStringLiteral("1.6"), then, may12());
        const QString old = records().timeline(octavia.id).front().visit.id;
        const QByteArray pdf("%PDF-1.4 a report kept with the visit");
        QVERIFY(!records().addReport(old, QStringLiteral("report WX12345 2026-05-12.pdf"), pdf, may12()).isEmpty());
        connectTo(factory());
        RecordsDialog *dialog = openRecords();
        dialog->selectCar(octavia.id);
        QTreeWidget *timeline = dialog->timeline();
        QVERIFY(timeline->topLevelItemCount() >= 1);
        timeline->setCurrentItem(timeline->topLevelItem(0));
        QCOMPARE(dialog->selectedVisitId(), old);
        line->clearLog();

        int rows = -1;
        rig.user.answerDialog = [&rows](QDialog &d) {
            if (auto *compare = qobject_cast<CompareDialog *>(&d))
                rows = compare->grid()->rowCount();
            return int(QDialog::Rejected);
        };
        click(dialog, "ButtonVisitCompare");
        QCOMPARE(rows, differenceWords(factory(), then).size());
        QVERIFY(ecu->image == factory());
        for (const auto &w : line->written())
            QVERIFY(!parseWriteFrame(w.bytes));

        rig.user.answerConfirm = [](const QString &, const QString &) { return true; };
        click(dialog, "ButtonVisitLoad");
        ImageBytes expected = then;
        expected[0] = ecu->image[0];
        expected[1] = ecu->image[1];
        QVERIFY(ecu->image == expected);
        QVERIFY2(messages.last().contains(QStringLiteral("loaded into the ECU")), qPrintable(messages.last()));
        QVERIFY(QDir(rig.journalDir->filePath("parametry/backup")).entryList(QDir::Files).size() == 1);
        // The load is this visit's: its journal entry and its restore point.
        const std::optional<records::VisitRecord> now = records().visitRecord(state->visit.visitId());
        QVERIFY(now && !now->entries.empty());
        QVERIFY(std::any_of(now->events.begin(), now->events.end(),
            [](const records::VisitEvent &e) { return e.kind == records::EventKind::RestorePoint; }));

        const QString saved = rig.journalDir->filePath(QStringLiteral("then.kvset"));
        rig.user.chooseFile = [saved](const FileDialogRequest &r) {
            return r.mode == FileDialogRequest::Mode::Save ? saved : QString();
        };
        dialog->selectCar(octavia.id);
        for (int i = 0; i < timeline->topLevelItemCount(); ++i)
            if (dialog->timeline()->topLevelItem(i)->text(0).startsWith(QStringLiteral("2026-05-12")))
                timeline->setCurrentItem(timeline->topLevelItem(i));
        QCOMPARE(dialog->selectedVisitId(), old);
        click(dialog, "ButtonVisitSave");
        ParameterFileData file;
        QVERIFY(readParameterFile(saved, file, nullptr));
        QCOMPARE(file.bytes, QByteArray(reinterpret_cast<const char *>(then.data()), int(then.size())));

        QUrl opened;
        rig.user.openFolderAnswer = [&opened](const QUrl &url) {
            opened = url;
            return true;
        };
        click(dialog, "ButtonVisitReport");
        QCOMPARE(QFileInfo(opened.toLocalFile()).fileName(), QStringLiteral("report WX12345 2026-05-12.pdf"));
        QFile copy(opened.toLocalFile());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), pdf);
    }

    // A lost link found again with the very settings the program holds is the same visit: no new
    // visit, no bar, the car kept.
    void aLinkFoundAgainWithTheSameSettingsIsTheSameVisit()
    {
        const records::CarDetails octavia = addCar(QStringLiteral("WX 12345"), QStringLiteral("Skoda"),
            QStringLiteral("Octavia"), QStringLiteral("1.6"), factory(), may12());
        connectTo(factory());
        click(bar(), "ButtonRecognitionThisCar");
        const QString visit = state->visit.visitId();
        line->hangUp(test::WindowRig::Device);
        for (int i = 0; i < 4; ++i)
            rig.tick();
        QVERIFY(form->linkWatch()->active());
        rig.line->addDevice(test::WindowRig::Device, rig.ecu->responder());
        form->linkWatch()->attempt(true);
        for (int i = 0; i < 200 && form->linkWatch()->active(); ++i)
            rig.tick();
        QVERIFY(!form->linkWatch()->active());
        QCOMPARE(state->visit.visitId(), visit);
        QCOMPARE(visitCar(), octavia.id);
        QVERIFY(!barShown());
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("WX 12345 - ")));
        QCOMPARE(records().timeline(octavia.id).size(), std::size_t(2));
    }

    // Two cars with the same controller revisions on one day: each report lists its own changes
    // only; the header carries the workshop from the options and the car from the records; the
    // file is suggested with the plate and the date and kept with the visit. History lists the
    // current car's changes.
    void eachReportHasItsCarAndItsOwnChanges()
    {
        records::UserOptions options;
        options.workshopName = QStringLiteral("Auto Gaz Serwis Nowak");
        options.workshopAddress = QStringLiteral("ul. Polna 7\n00-950 Warszawa");
        QVERIFY(records::writeUserOptions(options, nullptr, state->optionsPath));

        // The first car: a new car, its engine type changed.
        connectTo(factory());
        answerCarDialog(QStringLiteral("WX 12345"), QString(), QStringLiteral("Jan Kowalski"));
        click(bar(), "ButtonRecognitionNewCar");
        form->F3parameters1Click();
        QTest::keyClick(child<QComboBox>("ComboBoxRpmSet"), Qt::Key_Down);
        const QString firstVisit = state->visit.visitId();

        // The second car, the same revisions, the same day: its injector type changed.
        ImageBytes second = factory();
        for (int i = 0; i < 60; ++i)
            second[std::size_t(167 + i)] += 9;
        connectTo(second);
        answerCarDialog(QStringLiteral("KR 777AA"), QStringLiteral("JTDKB20U093123456"), QStringLiteral("Anna Nowak"));
        click(bar(), "ButtonRecognitionNewCar");
        form->F3parameters1Click();
        QTest::keyClick(child<QComboBox>("ComboBoxInjTyp"), Qt::Key_Down);

        QString suggested;
        const QString path = rig.journalDir->filePath(QStringLiteral("kr.pdf"));
        rig.user.answerText = [](const QString &, const QString &) { return std::optional<QString>(QString()); };
        rig.user.chooseReport = [&suggested, path](const QString &s) {
            suggested = s;
            return path;
        };
        form->fileMenu()->reportItem().now = [] { return QDateTime(QDate::currentDate(), QTime(16, 0)); };
        messages.clear();
        child<QAction>("report1")->trigger();
        QVERIFY2(messages.size() == 1 && messages[0].startsWith("The report is written to"),
            qPrintable(messages.join('\n')));
        QCOMPARE(QFileInfo(suggested).fileName(),
            QStringLiteral("report KR777AA %1.pdf").arg(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(QFileInfo(suggested).absolutePath(), rig.journalDir->filePath(QStringLiteral("parametry")));
        const QString text = test::pdfText(path);
        QVERIFY2(!text.isNull(), "pdftotext (poppler-utils) is needed");
        for (const QString &needle :
            { QStringLiteral("Auto Gaz Serwis Nowak"), QStringLiteral("00-950 Warszawa"), QStringLiteral("KR 777AA"),
                QStringLiteral("JTDKB20U093123456"), QStringLiteral("Anna Nowak"), QStringLiteral("Toyota Corolla") })
            QVERIFY2(text.contains(needle), qPrintable(needle + "\n---\n" + text));
        QVERIFY2(!text.contains(QStringLiteral("WX 12345")), qPrintable(text));
        // The changes of this visit: the injector type, not the other car's engine type.
        const int from = text.indexOf(QStringLiteral("Changes of this visit"));
        const int to = text.indexOf(QStringLiteral("Car setup"), from);
        QVERIFY(from >= 0 && to > from);
        const QString changes = text.mid(from, to - from);
        QVERIFY2(!changes.contains(QStringLiteral("no changes")) && !changes.contains(QStringLiteral("engine type")),
            qPrintable(changes));
        const std::optional<records::VisitRecord> visit = records().visitRecord(state->visit.visitId());
        QCOMPARE(visit->reports.size(), std::size_t(1));
        QCOMPARE(visit->reports.front().fileName, QStringLiteral("kr.pdf"));
        QCOMPARE(visit->reports.front().size, QFileInfo(path).size());
        QVERIFY(records().visitRecord(firstVisit)->reports.empty());

        // History: this car's change, not the other car's.
        child<QAction>("history1")->trigger();
        auto *history = form->findChild<HistoryDialog *>(QStringLiteral("HistoryDialog"));
        auto *tree = history->findChild<QTreeWidget *>(QStringLiteral("TreeHistory"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        QVERIFY(history->windowTitle().contains(QStringLiteral("KR 777AA")));
    }

    // The image as left follows the changes (kept a moment after them, in case the program ends
    // without saying) and is the controller's image when the window closes, which ends the visit.
    void theImageAsLeftFollowsTheChanges()
    {
        connectTo(factory());
        const QString visit = state->visit.visitId();
        QVERIFY(records().visit(visit)->leftHash.isEmpty()
            || records().visit(visit)->leftHash == records::imageHash(factory()));
        form->F3parameters1Click();
        QTest::keyClick(child<QComboBox>("ComboBoxInjTyp"), Qt::Key_Down);
        QVERIFY(ecu->image != factory());
        QTRY_COMPARE_WITH_TIMEOUT(records().visit(visit)->leftHash, records::imageHash(ecu->image), 5000);
        QVERIFY(!records().visit(visit)->ended.isValid());
        QTest::keyClick(child<QComboBox>("ComboBoxInjTyp"), Qt::Key_Down);
        const ImageBytes last = ecu->image;
        form->close();
        QVERIFY(records().visit(visit)->ended.isValid());
        QCOMPARE(records().visit(visit)->leftHash, records::imageHash(last));
    }

    // What the fitter read or erased on the diagnostic page, and how an adaptation ended, are the
    // visit's events: the car's trouble codes once their whole list has come (again after the
    // erase, whatever it holds), the erases, and the adaptation's end with the settings it left.
    void diagnosticsAreNotedOnTheVisit()
    {
        connectTo(factory());
        const QString visit = state->visit.visitId();
        auto events = [&] {
            QStringList out;
            const std::optional<records::VisitRecord> record = records().visitRecord(visit);
            for (const records::VisitEvent &e : record->events)
                out << QStringLiteral("%1 [%2] %3")
                           .arg(QString::fromUtf8(records::eventKindName(e.kind)), e.codes.join(QLatin1Char(' ')),
                               e.detail.section(QLatin1Char(':'), 0, 0));
            return out;
        };
        // The scripted controller sends the trouble-code area four bytes a record, as a controller does.
        // The records order a visit's events by their millisecond; the scripted line's clock is
        // virtual, so each action is given a millisecond of its own.
        auto sendCodes = [&](std::vector<std::uint8_t> area) {
            QTest::qSleep(2);
            area.resize(2 * TroubleCodeSlots);
            for (int at = 0; at < 2 * TroubleCodeSlots; at += 4) {
                rig.setLive16(rec::ObdChunkOffset, static_cast<std::uint16_t>(TroubleCodeAreaOffset + at));
                rig.setLive16(rec::ObdChunk, static_cast<std::uint16_t>(area[at] | area[at + 1] << 8));
                rig.setLive16(rec::ObdChunk + 2, static_cast<std::uint16_t>(area[at + 2] | area[at + 3] << 8));
                rig.decode();
            }
        };
        const std::vector<std::uint8_t> twoCodes = { 0x03, 0x01, 0x01, 0x71 }; // P0301, P0171
        sendCodes(twoCodes);
        // The error memory is read at connect; the trouble codes the controller sends unasked are no read.
        QCOMPARE(events(), QStringList { "faults read [] " });
        // The fitter's clicks on the page and sub-page the control stands on.
        auto press = [&](const char *name) {
            QWidget *w = form->findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(w, name);
            for (QWidget *p = w; p && p->parentWidget(); p = p->parentWidget())
                if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget()->parentWidget()))
                    if (tabs->indexOf(p) >= 0)
                        tabs->setCurrentWidget(p);
            QVERIFY2(w->isVisibleTo(form.get()) && w->isEnabled(), name);
            QTest::qSleep(2);
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        };
        form->F5diagnostic1Click();
        press("ButtonReadObdErrors");
        sendCodes(twoCodes);
        press("ButtonReadObdErrors"); // the same list again: the timeline keeps one
        sendCodes(twoCodes);
        press("ButtonEraseObdErrors");
        sendCodes({});
        rig.user.answerConfirm = [](const QString &, const QString &) { return true; };
        press("AbColBitBtn42");

        rig.setLive16(rec::TempReducer, 70);
        rig.decode();
        press("ButtonAdaptacjaStart");
        press("ButtonAdaptNext");
        for (int i = 0; i < 5; ++i)
            rig.decode();
        press("ButtonAdaptacjaStop");
        QTest::qSleep(2);
        child<QPushButton>("ButtonSetSerwis")->click();
        QTest::qSleep(2);
        child<QPushButton>("ButtonDeleteSerwis")->click();

        QCOMPARE(events().join(QStringLiteral(" / ")),
            QStringLiteral("faults read []  / trouble codes read [P0301 P0171]  / trouble codes erased []  / "
                           "trouble codes read []  / faults erased []  / adaptation [] stopped / "
                           "service interval [] set / service interval [] deleted"));
        const QString adaptation = records().visitRecord(visit)->events.at(5).detail;
        const QString enrichment = child<TAbNumSpin>("AbNumSpinWzbogacenieGlowne")->spinBox()->text();
        QVERIFY2(adaptation.contains(QStringLiteral("Main enrichment ") + enrichment), qPrintable(adaptation));
        QVERIFY2(adaptation.contains(QStringLiteral("Work pressure ")), qPrintable(adaptation));
        QCOMPARE(records().visitRecord(visit)->events.at(6).detail, QStringLiteral("set: due in 50 km"));
    }

    // The program notes where the records are and the window opens them once its first frame is on
    // the screen; nothing of them is loaded before.
    void theRecordsOpenAfterTheFirstFrame()
    {
        test::WindowRig::Options options;
        options.startImage = factory();
        options.recordsLater = true;
        options.buildPages = false;
        options.show = false;
        QVERIFY2(rig.start(options), rig.error.c_str());
        QVERIFY(state->visit.pending());
        QVERIFY(!state->records.isOpen());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY(form->pagesBuilt());
        QVERIFY(!state->visit.pending());
        QVERIFY(state->records.isOpen());
        // A connection now begins its visit in them.
        QVERIFY(rig.connectEcu());
        QVERIFY(state->visit.active());
        QVERIFY(records().visit(state->visit.visitId()).has_value());
    }

    // A connection, the menu "cars" or the records' place reached for before the first frame open
    // the records themselves.
    void theRecordsOpenOnTheirFirstNeed_data()
    {
        QTest::addColumn<QString>("reach");
        QTest::newRow("F10") << QStringLiteral("F10");
        QTest::newRow("records...") << QStringLiteral("records1");
        QTest::newRow("records: this laptop / workshop server...") << QStringLiteral("RecordsPlace1");
    }
    void theRecordsOpenOnTheirFirstNeed()
    {
        QFETCH(QString, reach);
        test::WindowRig::Options options;
        options.startImage = factory();
        options.recordsLater = true;
        options.buildPages = false;
        options.show = false;
        QVERIFY2(rig.start(options), rig.error.c_str());
        QVERIFY(!state->records.isOpen());
        rig.user.answerDialog = [](QDialog &) { return int(QDialog::Rejected); };
        if (reach == QLatin1String("F10")) {
            QVERIFY(rig.connectEcu());
            QVERIFY(state->visit.active());
            QVERIFY(records().visit(state->visit.visitId()).has_value());
        } else {
            child<QAction>(reach.toLatin1().constData())->trigger();
        }
        QVERIFY(state->records.isOpen());
        QVERIFY(!state->visit.pending());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    }

    // Records that cannot be opened are tried once; whoever noted them hears why, and the menu says
    // it as when they were opened at once.
    void recordsThatCannotBeOpenedAreTriedOnce()
    {
        test::WindowRig::Options options;
        options.startImage = factory();
        options.records = false;
        options.buildPages = false;
        QVERIFY2(rig.start(options), rig.error.c_str());
        QFile notAFolder(rig.journalDir->filePath(QStringLiteral("notAFolder")));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        QStringList heard;
        state->visit.openLater(
            notAFolder.fileName() + QStringLiteral("/records.sqlite"), [&heard](bool opened, const QString &error) {
                heard << QStringLiteral("%1 %2").arg(
                    opened ? QStringLiteral("opened") : QStringLiteral("failed"), error);
            });
        form->buildPages();
        QVERIFY(!state->visit.available());
        QCOMPARE(heard.size(), 1);
        QVERIFY2(heard[0].startsWith(QStringLiteral("failed ")) && heard[0].size() > 7, qPrintable(heard[0]));
        QVERIFY(!state->visit.openError().isEmpty());
        child<QAction>("records1")->trigger();
        QCOMPARE(heard.size(), 1);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(state->visit.openError()), qPrintable(messages[0]));
    }

    // Without records (they could not be opened) the window works on: the menu says why.
    void withoutRecordsTheMenuSaysWhy()
    {
        test::WindowRig::Options options;
        options.startImage = factory();
        options.records = false;
        QVERIFY2(rig.start(options), rig.error.c_str());
        QVERIFY(rig.connectEcu());
        QVERIFY(!barShown());
        child<QAction>("records1")->trigger();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("No car records")), qPrintable(messages[0]));
    }
};

QTEST_MAIN(TstCars)
#include "tst_cars.moc"
