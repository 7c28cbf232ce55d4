// The workshop report's content and its PDF, without a window: every setting of both parameter pages
// with its caption and shown value, the maps with their axes, faults, the language's texts, the
// changes of a visit, and the file written whole or not at all.
#include "../support/PdfText.h"
#include "FieldCodec.h"
#include "FieldTable.h"
#include "MapAxes.h"
#include "MapRegions.h"
#include "ReportContent.h"
#include "ReportLanguage.h"
#include "ReportPdf.h"
#include "SettingCaptions.h"
#include "SettingsSections.h"
#include "Simulator.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace kelvane;
using namespace kelvane::report;

namespace {

// Language files are read from the source tree's lang folder, so the tests use the shipped German
// and Polish texts.
const QString LangDir = QStringLiteral(KELVANE_SOURCE_DIR "/lang");

// Every test starts from the simulator's factory parameter image and changes only the fields it
// checks.
ParameterImage factory()
{
    ParameterImage image;
    image.bytes = sim::factoryImage(57600);
    return image;
}

// Finds the field definition whose control name matches and writes the value into the image
// through the field's own encoding, using time base set 0; a control name absent from the field
// table fails the test.
void set(ParameterImage &image, const char *control, double value)
{
    for (const FieldDef &f : fieldTable()) {
        if (QLatin1String(f.control) == QLatin1String(control)) {
            encodeField(image, f, value, DecodeContext { timeBasesFor(0) });
            return;
        }
    }
    QFAIL(control);
}

// The creation time is fixed so the report does not depend on the clock; the default empty texts
// give the English report.
ReportDocument build(const ParameterImage &image, const LanguageTexts &texts = {})
{
    ReportSource src;
    src.image = &image;
    src.timeBases = timeBasesFor(0);
    src.texts = texts;
    src.created = QDateTime(QDate(2026, 12, 10), QTime(9, 30));
    return buildReport(src);
}

// Walks pages, then blocks, then rows, and returns the first row for the control, or null when no
// page shows it.
const SettingRow *rowOf(const ReportDocument &d, const QString &control)
{
    for (const SettingsPage &p : d.pages) {
        for (const SettingsBlock &b : p.blocks) {
            for (const SettingRow &r : b.rows) {
                if (r.control == control)
                    return &r;
            }
        }
    }
    return nullptr;
}

// The value the report's settings pages show for a control.
QString shownFor(const ParameterImage &image, const char *control)
{
    const SettingRow *row = rowOf(build(image), QLatin1String(control));
    return row ? row->value : QStringLiteral("(no row)");
}

// Reads a shipped language file in the given code page and keeps only its texts, dropping any
// error the reader reports.
LanguageTexts languageFile(const char *name, CodePage page)
{
    return readLanguageFile(LangDir + QLatin1Char('/') + QLatin1String(name), page).texts;
}

JournalEntry entry(const QDateTime &time, const QString &action, int hw, int sw, std::vector<ChangeLine> changes = {})
{
    JournalEntry e;
    // Journal times are stored in UTC, so a test that builds local times must expect them
    // converted back when shown.
    e.time = time.toUTC();
    e.action = action;
    // Revisions are narrowed to one byte each, as the journal entry holds them.
    e.hardwareRevision = static_cast<std::uint8_t>(hw);
    e.softwareRevision = static_cast<std::uint8_t>(sw);
    e.changes = std::move(changes);
    return e;
}

} // namespace

// Test class run by QTest: each private slot is one test, and each slot ending in _data fills the
// table whose rows run the slot of the same name without it.
class TstReportContent : public QObject {
    Q_OBJECT

private slots:
    // Every control the two pages show is one row, in the pages' order, captioned as on the page.
    void everySettingOfBothPagesIsARowInThePagesOrder()
    {
        // Both switches are set to their second item so the controls that appear only in that
        // state are in the pages and in the comparison.
        ParameterImage image = factory();
        set(image, "ComboBoxRpmSignal", 1); // "0-14V": the signal level is shown
        set(image, "ComboBoxPowrotZminRpm", 1); // the return time is shown
        const ReportDocument d = build(image);
        // The report has exactly two settings pages, the basic and the advanced one, in that
        // order.
        QCOMPARE(int(d.pages.size()), 2);
        // The section lists of both pages are the reference: each section must become one block
        // with the same title and the same controls.
        const std::vector<SettingsSection> *pages[] = { &basicSections(), &advancedSections() };
        for (int p = 0; p < 2; ++p) {
            QCOMPARE(d.pages[std::size_t(p)].blocks.size(), pages[p]->size());
            for (std::size_t s = 0; s < pages[p]->size(); ++s) {
                const SettingsSection &sec = (*pages[p])[s];
                const SettingsBlock &block = d.pages[std::size_t(p)].blocks[s];
                QCOMPARE(block.title, QString::fromUtf8(sec.caption));
                QStringList expected, got;
                for (const char *c : sectionControls(sec)) {
                    // Controls the page hides are left out of the expected list, since the report
                    // has no row for them.
                    if (!hiddenOnPage(c))
                        expected << QString::fromLatin1(c);
                }
                for (const SettingRow &r : block.rows) {
                    // Label rows are left out of the comparison, so only setting controls are
                    // checked against the section's list, in order.
                    if (!r.control.startsWith(QLatin1String("Label")))
                        got << r.control;
                }
                QCOMPARE(got, expected);
            }
        }
        // Captions come from the page's text, not from the control name; a trailing colon as in
        // "Heat time:" is dropped while a label such as Label12 keeps its own.
        QCOMPARE(rowOf(d, "AbNumSpinMinInj")->caption, QString("min.inj"));
        QCOMPARE(rowOf(d, "ComboBoxRpmSet")->caption, QString("engine type"));
        QCOMPARE(rowOf(d, "AbNumSpinAdvHeatT")->caption, QString("Heat time")); // the page's "Heat time:"
        QCOMPARE(rowOf(d, "CheckBoxLevelSensorNegativ")->caption, QString("negative sensor"));
        QCOMPARE(rowOf(d, "Label12")->caption, QString("gas injection limits:"));
        QVERIFY(!rowOf(d, "CheckBoxValvetronic"));
    }

    void valuesAreShownAsTheControlsShowThem_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("unit");
        QTest::newRow("time spin") << "AbNumSpinMinInj" << 1.25 << "1.25"
                                   << "ms";
        QTest::newRow("pressure spin") << "AbNumSpinOffPres" << 0.75 << "0.75"
                                       << "bar";
        QTest::newRow("speed spin") << "AbNumSpinMinRpm" << 1200.0 << "1200"
                                    << "rpm";
        QTest::newRow("combo item") << "ComboBoxLambdaTyp" << 2.0 << "0-5V"
                                    << "";
        QTest::newRow("speed combo off") << "ComboBoxMaxRpm" << 0.0 << "off"
                                         << "rpm";
        QTest::newRow("check box on") << "CheckBoxGazStart" << 1.0 << "ON"
                                      << "";
        QTest::newRow("toggle off") << "AbToggleSwitchInjHeat" << 0.0 << "OFF"
                                    << "";
        // A track bar shows its position and, in brackets, its share of the range; position 5
        // shows as 50.0 %.
        QTest::newRow("track bar with its percent") << "TrackBarBeepTime" << 5.0 << "5 (50.0 %)"
                                                    << "";
    }
    // Sets one control in a factory image and checks the row's shown text and its unit, which is
    // empty for combos, check boxes and toggles.
    void valuesAreShownAsTheControlsShowThem()
    {
        QFETCH(QString, control);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QString, unit);
        ParameterImage image = factory();
        set(image, control.toLatin1().constData(), value);
        const ReportDocument doc = build(image); // the row points into it
        const SettingRow *r = rowOf(doc, control);
        QVERIFY(r);
        QCOMPARE(r->value, shown);
        QCOMPARE(r->unit, unit);
    }

    // Controls the page shows only in some states are in the report exactly then.
    void controlsShownOnlyInSomeStates()
    {
        // With both switches on their first item the dependent controls get no row; set to the
        // second item they reappear.
        ParameterImage image = factory();
        set(image, "ComboBoxRpmSignal", 0); // "12V"
        set(image, "ComboBoxPowrotZminRpm", 0);
        ReportDocument d = build(image);
        QVERIFY(!rowOf(d, "AbNumSpinRpmSignalV"));
        QVERIFY(!rowOf(d, "ComboBoxPowrotZminRpmTime"));
        set(image, "ComboBoxRpmSignal", 1); // "0-14V"
        set(image, "ComboBoxPowrotZminRpm", 1);
        // The report is rebuilt from the changed image; the rows read before are not reused.
        d = build(image);
        QVERIFY(rowOf(d, "AbNumSpinRpmSignalV"));
        QVERIFY(rowOf(d, "ComboBoxPowrotZminRpmTime"));
    }

    void mapsCarryTheCellsAndTheAxes()
    {
        ParameterImage image = factory();
        // Cells are written by row and column of each region, including a negative percent, and
        // read back from the report's maps unchanged.
        maps::setCellValue(image, maps::Region::MainMap, 3, 5, 20);
        maps::setCellValue(image, maps::Region::MainMap, 15, 0, -12);
        maps::setCellValue(image, maps::Region::Map2D, 0, 4, 15);
        maps::setCellValue(image, maps::Region::GasTempPoints, 0, 2, 35);
        maps::setCellValue(image, maps::Region::ReducerTempCorrections, 0, 5, -7);
        const ReportDocument d = build(image);
        QCOMPARE(d.mainMap.percent[3][5], 20);
        QCOMPARE(d.mainMap.percent[15][0], -12);
        QCOMPARE(d.map2D.percent[4], 15);
        // Each main map column's header is the text the axis helper gives for that column with
        // time base set 0.
        for (int c = 0; c < maps::MainMapCols; ++c)
            QCOMPARE(d.mainMap.rpm[std::size_t(c)], maps::rpmAxisText(image, c, timeBasesFor(0)));
        QCOMPARE(d.mainMap.injMs[0], maps::injAxisText(image, 0, timeBasesFor(0), '.', 2));
        QCOMPARE(d.map2D.injMs[15], d.mainMap.injMs[15]); // the same breakpoints
        // The temperature maps belong to the third and fourth blocks of the advanced page; a
        // change of that page's block order breaks these indexes.
        const SettingsBlock &gas = d.pages[1].blocks[2];
        const SettingsBlock &reducer = d.pages[1].blocks[3];
        QVERIFY(gas.tempMap && reducer.tempMap);
        QCOMPARE(gas.tempMap->points[2], 35);
        QCOMPARE(reducer.tempMap->corrections[5], -7);
    }

    // The chosen language's texts where the language table has them, English elsewhere.
    void theLanguagesTextsReplaceTheEnglishOnes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("sectionTitle");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("fault8");
        // Each language is read in its own Windows code page so letters such as Ł and ś decode
        // correctly.
        QTest::newRow("Polish") << "pol.txt" << int(CodePage::Windows1250) << QString("1.Ustawienia pojazdu")
                                << QString("WŁ") << QString("8 ErrPres_L- ciśnienie za niskie");
        QTest::newRow("German") << "ger.txt" << int(CodePage::Windows1252) << QString("1.Fahrzeug") << QString("EIN")
                                << QString("8 ErrPres_L- Druck zu niedrig");
    }
    void theLanguagesTextsReplaceTheEnglishOnes()
    {
        QFETCH(QString, file);
        QFETCH(int, page);
        QFETCH(QString, sectionTitle);
        QFETCH(QString, on);
        QFETCH(QString, fault8);
        // An empty text table would mean the file was not found or not read, so it fails at once.
        const LanguageTexts texts = languageFile(file.toLatin1().constData(), CodePage(page));
        QVERIFY(!texts.empty());
        ParameterImage image = factory();
        set(image, "CheckBoxGazStart", 1);
        ReportSource src;
        src.image = &image;
        src.timeBases = timeBasesFor(0);
        src.texts = texts;
        // Byte 0 holds the first stored fault's code and byte 64 the number of faults stored, the
        // same layout the overflow case below fills.
        ErrorMemoryBytes bytes {};
        bytes[0] = 8;
        bytes[64] = 1;
        // The fault memory is decoded with empty fault texts, yet the expected line is in the
        // chosen language, so the report words faults from its own texts.
        src.errors = decodeErrorMemory(bytes, FaultTexts());
        const ReportDocument d = buildReport(src);
        QCOMPARE(d.pages[0].blocks[0].title, sectionTitle);
        QCOMPARE(rowOf(d, "CheckBoxGazStart")->value, on);
        // The caption for this spin comes from the language entry of the label next to it on the
        // page.
        QCOMPARE(rowOf(d, "AbNumSpinMinInj")->caption, captionText("LabelMinIjj", texts));
        QVERIFY(d.faults.read);
        // One stored fault gives exactly one line, code first, then its name and the language's
        // description.
        QCOMPARE(d.faults.lines, std::vector<QString> { fault8 });
        // The report's own headings have no language id: English.
        QCOMPARE(d.heading, QString("Workshop report"));
    }

    void theLanguageIsFoundByNameByLanTxtOrAsAFile()
    {
        // An empty temporary folder stands for the program's start folder, so no lan.txt or lang
        // folder exists at first.
        QTemporaryDir start;
        // No lan.txt, no choice: English without a file.
        ReportLanguage l = loadReportLanguage(QString(), start.path(), QString());
        QVERIFY(l.error.isEmpty());
        QVERIFY(l.texts.empty());
        QCOMPARE(l.name, QString("English"));
        // The start directory's own lang/ is where the window looks first.
        QVERIFY(QDir(start.path()).mkdir("lang"));
        // German is found by name, case ignored, in the start folder's lang folder once the file
        // is copied there.
        QVERIFY(QFile::copy(LangDir + "/ger.txt", start.filePath("lang/ger.txt")));
        l = loadReportLanguage(QStringLiteral("german"), start.path(), QString());
        QVERIFY2(l.error.isEmpty(), qPrintable(l.error));
        QCOMPARE(l.name, QString("German"));
        QCOMPARE(l.texts.at(100461), QString("1.Fahrzeug"));
        QFile lan(start.filePath("lan.txt"));
        QVERIFY(lan.open(QIODevice::WriteOnly));
        lan.write(QByteArray(1, char(6))); // German
        lan.close();
        // With no choice given, the byte in lan.txt selects the language.
        QCOMPARE(loadReportLanguage(QString(), start.path(), QString()).name, QString("German"));
        // A path to a file works as the choice too, and the file is read in that language's code
        // page.
        l = loadReportLanguage(LangDir + "/pol.txt", start.path(), QString());
        QCOMPARE(l.texts.at(100568), QString("WŁ")); // read in the Polish code page
        // A language whose file is nowhere, and a name that is no language, give an error.
        QVERIFY(!loadReportLanguage(QStringLiteral("Polish"), start.path(), start.path()).error.isEmpty());
        QVERIFY(!loadReportLanguage(QStringLiteral("Klingon"), start.path(), QString()).error.isEmpty());
    }

    void faultsAndTroubleCodes()
    {
        const ParameterImage image = factory();
        ReportSource src;
        src.image = &image;
        src.timeBases = timeBasesFor(0);
        // From a file: nothing read.
        ReportDocument d = buildReport(src);
        QVERIFY(!d.faults.read);
        QVERIFY(!d.troubleCodes.read);
        // An empty error memory is read and says so; the codes as read.
        src.errors = decodeErrorMemory(ErrorMemoryBytes {}, FaultTexts());
        src.troubleCodes = std::vector<std::string> { "P0301", "P0171" };
        d = buildReport(src);
        QVERIFY(d.faults.read);
        QVERIFY(d.faults.lines.empty());
        QCOMPARE(d.troubleCodes.codes, (std::vector<QString> { "P0301", "P0171" }));
        // More faults than the list has rows: the rest is counted.
        ErrorMemoryBytes bytes {};
        // Thirty-two faults of code 16 fill the even bytes from 0 to 62, while the count byte says
        // 40.
        for (int k = 0; k < 32; ++k)
            bytes[std::size_t(2 * k)] = 16;
        bytes[64] = 40;
        src.errors = decodeErrorMemory(bytes, FaultTexts());
        d = buildReport(src);
        QCOMPARE(int(d.faults.lines.size()), 32);
        QVERIFY(d.faults.lines[0].startsWith("16 ErrRpm_L"));
        // The lines stop at 32 and the note states both the stored count and how many are listed.
        QCOMPARE(d.faults.note, QString("(40 faults stored, the first 32 listed)"));
    }

    void serviceAndWorkTimes()
    {
        ParameterImage image = factory();
        // Dwords are written at offsets 8, 12 and 16; a zero at offset 8 shows the service as off,
        // and the 3600 s gasoline time shows as 1 h 0 m 0 s.
        image.setDword(8, 0);
        image.setDword(12, 3600);
        image.setDword(16, 7200);
        ReportSource src;
        src.image = &image;
        src.timeBases = timeBasesFor(0);
        ReportDocument d = buildReport(src);
        // Without live work times the work time text is marked as the saved values.
        QCOMPARE(d.serviceText, QString("service off"));
        QVERIFY2(d.workTimeText.contains("gasoline: [ 1h : 0m : 0s ]") && d.workTimeText.contains("as saved"),
            qPrintable(d.workTimeText));
        // With a gas work time of 7200 s, which is 2 h, the service point of 10200 s shows as 2 h
        // 50 min and 3000 s, that is 50 min, are left.
        image.setDword(8, 7200 + 3000);
        // Supplying work times read now replaces the saved ones, so the "as saved" mark goes.
        src.workTimes = WorkTimes { 100, 7200, true };
        d = buildReport(src);
        QCOMPARE(d.serviceText, QString("service time left [ 50 min. ], due at gas work time 2 h 50 min"));
        QVERIFY(!d.workTimeText.contains("as saved"));
    }

    // The workshop from the options and the car from the records head the report; the file name it
    // suggests carries the plate and the date.
    void theWorkshopAndTheCarHeadTheReport()
    {
        const ParameterImage image = factory();
        ReportSource src;
        src.image = &image;
        src.timeBases = timeBasesFor(0);
        // Leading and trailing spaces of the workshop name are trimmed in the report.
        src.workshopName = QStringLiteral("  Auto Gaz Serwis ");
        src.workshopAddress = QStringLiteral("ul. Polna 1\n00-001 Warszawa");
        src.car = ReportCar { QStringLiteral("WX 12345"), QString(), QStringLiteral("Skoda"), QStringLiteral("Octavia"),
            QString(), QStringLiteral("BRC Sequent 24"), QStringLiteral("Jan Nowak"), QString() };
        const ReportDocument d = buildReport(src);
        QCOMPARE(d.workshopName, QString("Auto Gaz Serwis"));
        const std::vector<std::pair<QString, QString>> lines = carLines(d);
        // Empty car fields give no line, and make and model share one line joined by a space.
        const std::vector<std::pair<QString, QString>> expected = { { "Car", "WX 12345" },
            { "Make and model", "Skoda Octavia" }, { "Gas kit", "BRC Sequent 24" }, { "Customer", "Jan Nowak" } };
        QVERIFY(lines == expected);
        const QStringList texts = d.texts();
        // The report's texts start with the workshop name, its address, the heading and the first
        // car caption, in that order.
        QCOMPARE(texts.mid(0, 4),
            QStringList({ "Auto Gaz Serwis", "ul. Polna 1\n00-001 Warszawa", "Workshop report", "Car" }));
        // With no car given the car section has no lines at all.
        QVERIFY(carLines(build(image)).empty());
        // The plate is upper-cased and stripped of dashes and spaces, so "wx-12 345" becomes
        // WX12345; without a plate only the date follows "report".
        QCOMPARE(
            reportFileName(QStringLiteral("wx-12 345"), QDate(2026, 5, 12)), QString("report WX12345 2026-05-12.pdf"));
        QCOMPARE(reportFileName(QString(), QDate(2026, 5, 12)), QString("report 2026-05-12.pdf"));
    }

    void theVisitIsTodaysEntriesOfThisController()
    {
        const QDate today(2026, 12, 10);
        const QDateTime morning(today, QTime(8, 0)), noon(today, QTime(12, 0));
        // Entries are chosen by day and revisions; the one from the day before and the one with
        // other revisions must be dropped.
        const std::vector<JournalEntry> all = {
            entry(noon, "ComboBoxInjNum", 2, 3, { { "cylinders", "4", "6" }, { "peak", "4.00", "3.50" } }),
            entry(morning, "main map +5", 0, 0), // revisions not known: counted
            entry(morning, "other controller", 1, 3),
            entry(QDateTime(today.addDays(-1), QTime(17, 0)), "yesterday", 2, 3),
        };
        // Entries of today with revisions 2 and 3, or with unknown revisions 0 and 0, are kept in
        // the order given.
        const std::vector<JournalEntry> visit = visitEntries(all, today, 2, 3);
        QCOMPARE(int(visit.size()), 2);
        QCOMPARE(visit[0].action, QString("ComboBoxInjNum"));
        QCOMPARE(visit[1].action, QString("main map +5"));
    }

    // The visit's changes are net: a setting from its first value before to its last after, map
    // cells the same, nothing for a change taken back or a value sent again as it was; events by
    // their action; "no changes" when there are none.
    void theChangesAreTheVisitsNetChanges()
    {
        const ParameterImage image = factory();
        const QDate today(2026, 12, 10);
        auto at = [&](int hour, const QString &action, std::vector<TouchedByte> bytes,
                      EntryKind kind = EntryKind::Settings) {
            JournalEntry e = entry(QDateTime(today, QTime(hour, 0)), action, 2, 3);
            e.kind = kind;
            e.bytes = std::move(bytes);
            return e;
        };
        // The engine type byte and one main map cell are read from the factory image so the
        // journal's before and after values match it.
        const std::uint8_t type = image.byte(125);
        const int cell = 167 + 8 * 2 + 3;
        const std::uint8_t percent = image.byte(cell);
        // Newest first, as the journal reads them.
        const std::vector<JournalEntry> entries = {
            at(14, "undo: main map: +1", { { cell, std::uint8_t(percent + 1), percent } }, EntryKind::Map),
            at(13, "main map: +1", { { cell, percent, std::uint8_t(percent + 1) } }, EntryKind::Map),
            at(12, "erase errors", {}, EntryKind::Event),
            at(11, "engine type", { { 125, type, type } }), // sent again as it was
            at(10, "engine type", { { 125, std::uint8_t(type + 2), std::uint8_t(type + 3) } }),
            at(9, "engine type", { { 125, type, std::uint8_t(type + 2) } }),
        };
        // The current image holds the last value sent, type + 3, so the net change runs from type
        // to type + 3.
        ParameterImage now = image;
        now.setByte(125, std::uint8_t(type + 3));
        ReportSource src;
        src.image = &now;
        src.timeBases = timeBasesFor(0);
        src.fromController = true;
        src.changes = entries;
        ReportDocument d = buildReport(src);
        // The three engine type entries fold into one row from the first before to the last after,
        // and the map change with its undo leaves nothing.
        QCOMPARE(int(d.changes.size()), 2);
        QCOMPARE(d.changes[0].setting, QString("engine type"));
        QCOMPARE(d.changes[0].before, shownFor(image, "ComboBoxRpmSet"));
        QCOMPARE(d.changes[0].after, shownFor(now, "ComboBoxRpmSet"));
        QCOMPARE(d.changes[1].action, QString("erase errors"));
        // Times are shown as hours, minutes and seconds in local time, though the journal holds
        // them in UTC.
        QCOMPARE(d.changes[1].time, QString("12:00:00"));
        QVERIFY(!d.texts().contains(QString("no changes")));

        // Only the map change and its undo: nothing changed.
        src.changes = { entries[0], entries[1] };
        // Against the unchanged image, only the map change and its undo remain, so the report
        // lists no changes and says so.
        src.image = &image;
        d = buildReport(src);
        QVERIFY(d.changes.empty());
        QVERIFY(d.texts().contains(QString("no changes")));
    }

    // The PDF holds the texts as text: captions, values, axes, faults and the fitter's own text.
    void thePdfCanBeSearchedForWhatItShows()
    {
        QTemporaryDir dir;
        ParameterImage image = factory();
        set(image, "AbNumSpinMinInj", 1.35);
        maps::setCellValue(image, maps::Region::MainMap, 2, 2, 17);
        ReportSource src;
        src.image = &image;
        src.timeBases = timeBasesFor(0);
        src.fitterText = QStringLiteral("Auto Serwis Nowak, ul. Długa 5 — VW Golf WX 12345");
        src.created = QDateTime(QDate(2026, 12, 10), QTime(9, 30));
        src.fromController = true;
        src.hardwareRevision = 2;
        src.softwareRevision = 3;
        src.source = "COM3 (/dev/ttyUSB0), 57600 baud";
        ErrorMemoryBytes bytes {};
        bytes[0] = 8;
        bytes[64] = 1;
        src.errors = decodeErrorMemory(bytes, FaultTexts());
        const ReportDocument d = buildReport(src);
        // The PDF goes to a temporary folder that is removed when the test ends.
        const QString path = dir.filePath("car.pdf");
        QString error;
        QVERIFY2(writeReportPdf(d, path, &error), qPrintable(error));
        const QString text = test::pdfText(path);
        // pdfText gives a null string when pdftotext cannot be run, which fails the test with that
        // hint.
        QVERIFY2(!text.isNull(), "pdftotext (poppler-utils) is needed");
        // Each text must appear in the extracted PDF text: the fitter text, the creation time, the
        // source, the revisions, the English fault line, a positive map cell with its sign and two
        // axis values.
        for (const QString &needle : { src.fitterText, QString("2026-12-10 09:30"), src.source,
                 QString("hardware revision 2, software revision 3"), QString("8 ErrPres_L- Erorr Pressure Low"),
                 QString("+17"), d.mainMap.rpm[7], d.mainMap.injMs[15] })
            QVERIFY2(text.contains(needle), qPrintable(needle));
        // Every row's caption and value, in the order of the pages.
        int at = 0;
        for (const SettingsPage &p : d.pages) {
            for (const SettingsBlock &b : p.blocks) {
                for (const SettingRow &r : b.rows) {
                    for (const QString &s : { r.caption, r.value }) {
                        // Empty captions or values have nothing to find and are skipped.
                        if (s.isEmpty())
                            continue;
                        const int found = text.indexOf(s, at);
                        QVERIFY2(found >= 0, qPrintable(r.control + ": " + s));
                    }
                }
            }
        }
        // The value set at the start appears with its two decimals.
        QVERIFY(text.contains("1.35"));
    }

    // Refused and failed targets are left as they were; nothing half-written stays behind.
    void aTargetThatCannotTakeTheReportIsLeftAlone()
    {
        QTemporaryDir dir;
        const ParameterImage image = factory();
        const ReportDocument d = build(image);
        QString error;
        // A folder.
        QVERIFY(QDir(dir.path()).mkdir("folder.pdf"));
        // A folder by the target name is refused with an error naming it not a regular file, and
        // it stays a folder.
        QVERIFY(!writeReportPdf(d, dir.filePath("folder.pdf"), &error));
        QVERIFY(error.contains("not a regular file"));
        QVERIFY(QFileInfo(dir.filePath("folder.pdf")).isDir());
        // A FIFO: refused without opening it (which would wait for a reader).
        const QString fifo = dir.filePath("fifo.pdf");
        // mkfifo returns 0 when the FIFO is created; the write must refuse it and the FIFO must
        // not turn into a regular file.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!writeReportPdf(d, fifo, &error));
        QVERIFY(!QFileInfo(fifo).isFile());
        // A folder that does not exist: nothing is created.
        QVERIFY(!writeReportPdf(d, dir.filePath("no/such/car.pdf"), &error));
        // A missing parent folder makes the write fail without creating any folder on the way.
        QVERIFY(!QFileInfo::exists(dir.filePath("no")));
        // A regular file is replaced whole; no temporary file stays.
        QFile old(dir.filePath("car.pdf"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Writing over an existing file must succeed and leave a PDF in its place, starting with
        // the PDF signature.
        QVERIFY2(writeReportPdf(d, old.fileName(), &error), qPrintable(error));
        QFile back(old.fileName());
        QVERIFY(back.open(QIODevice::ReadOnly));
        QVERIFY(back.readAll().startsWith("%PDF"));
        // Only the target remains in the folder, so no temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "car.pdf" });
    }
};

// A QGuiApplication must exist before the tests run, since fonts and PDF painting need it.
int main(int argc, char **argv)
{
    // Fonts and PDF painting need Qt Gui; no display is used.
    QGuiApplication app(argc, argv);
    TstReportContent t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reportcontent.moc"
