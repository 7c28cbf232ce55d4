// kelvane-cli and the car records: cars add, cars, car, identify, --car, import and --records,
// end to end; the controller is kelvane-sim on a real pseudo-terminal mapped as COM3.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/PdfText.h"

namespace {
// Both kelvane-cli and kelvane-sim are started from this directory, which the build passes in as
// KELVANE_BIN_DIR.
const QString BinDir = QStringLiteral(KELVANE_BIN_DIR);

// An exitCode of -1 means the process timed out or did not exit normally, so it can never match an
// expected code.
struct Result {
    int exitCode = -1;
    QString out, err;
};
} // namespace

// Runs kelvane-cli as a separate process against per-test car records, with kelvane-sim standing
// in for the controller where a test needs one; each test gets a fresh temporary directory, so
// records, files and the simulator's link never carry over from one test to the next.
class TstCliRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Owned by this object and deleted in cleanup(); it stays null in tests that never call
    // startSim().
    QProcess *sim = nullptr;
    // Path of the pseudo-terminal link that kelvane-sim creates; com3() maps COM3 to it.
    QString link;

    // Ready only when the simulator has started within 5 s, has printed a first line within about
    // 50 × 100 ms, and the link exists; any of these missing gives false.
    bool startSim()
    {
        link = tmp->filePath("ecu");
        sim = new QProcess(this);
        sim->setProgram(BinDir + "/kelvane-sim");
        sim->setArguments({ "--link", link });
        sim->start();
        if (!sim->waitForStarted(5000))
            return false;
        for (int i = 0; i < 50 && !sim->canReadLine(); ++i)
            sim->waitForReadyRead(100);
        return sim->canReadLine() && QFile::exists(link);
    }
    // Points XDG_DATA_HOME and XDG_CONFIG_HOME into the temporary directory, so every run of one
    // test shares the same records (data/kelvane/records.sqlite) whatever its working directory;
    // on a 60 s timeout the process is killed and the result carries "timed out".
    Result cli(const QStringList &args, const QString &directory = {})
    {
        QProcess p;
        p.setWorkingDirectory(directory.isEmpty() ? tmp->path() : directory);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", tmp->filePath("data"));
        env.insert("XDG_CONFIG_HOME", tmp->filePath("config"));
        p.setProcessEnvironment(env);
        p.start(BinDir + "/kelvane-cli", args);
        Result r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            r.err = "timed out";
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Passed before the command, e.g. cli(com3() << "identify"), so the CLI reaches the simulator
    // as COM3.
    QStringList com3() const { return { "--com", "3=" + link }; }
    // The controller's image with some bytes changed, as a parameter file.
    QString changedFile(const QString &name, const QByteArray &image, std::initializer_list<int> offsets)
    {
        // Flips the lowest bit of each given byte, e.g. 0x10 at offset 131 becomes 0x11; the
        // offsets must lie inside the image, and an empty path is returned when the file cannot be
        // written.
        QByteArray bytes = image;
        for (int offset : offsets)
            bytes[offset] = char(bytes[offset] ^ 0x01);
        QFile f(tmp->filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return f.fileName();
    }

private slots:
    void init()
    {
        // A new temporary directory per test; replacing the old pointer removes the previous
        // directory with its records.
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
    }
    void cleanup()
    {
        // Terminate first, kill only if the simulator is still running after 3 s.
        if (sim) {
            sim->terminate();
            if (!sim->waitForFinished(3000))
                sim->kill();
            delete sim;
            sim = nullptr;
        }
    }

    // One car per plate in any spelling, found from any directory, listed plate first.
    void carsAreAddedAndFound()
    {
        // The plate is given in lower case and printed back in upper case, with the fields joined
        // by two spaces.
        Result r = cli({ "cars", "add", "wx-12345", "--make", "Skoda", "--model", "Octavia", "--engine", "1.6", "--vin",
            "TMBJJ7NE8G0123456", "--customer", "Jan Nowak", "--phone", "600 100 200" });
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString("WX-12345  Skoda Octavia 1.6  TMBJJ7NE8G0123456  Jan Nowak  600 100 200\n"));
        QVERIFY(QFile::exists(tmp->filePath("data/kelvane/records.sqlite")));
        // The same plate with a space instead of a dash counts as the same car.
        r = cli({ "cars", "add", "WX 12345" });
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("already in the records"), qPrintable(r.err));
        // The VIN ends in the letter O, which a VIN may not contain.
        r = cli({ "cars", "add", "KR 1", "--vin", "TMBJJ7NE8G012345O" });
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("no I, O or Q"), qPrintable(r.err));
        // A plate holding SQL text and a non-ASCII customer name must be stored as plain text; it
        // comes back upper-cased in the listing below.
        QCOMPARE(cli({ "cars", "add", "x'); DROP TABLE cars;--", "--customer", "Zażółć Gęślą" }).exitCode, 0);
        QCOMPARE(cli({ "cars", "add", "KR 7", "--make", "Fiat" }).exitCode, 0);

        const QString elsewhere = tmp->filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        // Run from another directory, the list still comes from the records under XDG_DATA_HOME,
        // ordered by plate.
        r = cli({ "cars" }, elsewhere);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts),
            QStringList({ "KR 7  Fiat", "WX-12345  Skoda Octavia 1.6  TMBJJ7NE8G0123456  Jan Nowak  600 100 200",
                "X'); DROP TABLE CARS;--  Zażółć Gęślą" }));
        // A search matches the customer's name regardless of case; the first two-space field of
        // the line is the plate.
        QCOMPARE(cli({ "cars", "nowak" }).out.section("  ", 0, 0), QString("WX-12345"));
        QCOMPARE(cli({ "cars", "gęślą" }).out.section("  ", 0, 0), QString("X'); DROP TABLE CARS;--"));
        r = cli({ "cars", "ford" });
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.isEmpty() && r.err.contains("no car matches ford"));

        // "wx12345", with no separator and in lower case, finds WX-12345.
        r = cli({ "car", "wx12345" });
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(
            r.out.startsWith("WX-12345, Skoda Octavia 1.6\nVIN TMBJJ7NE8G0123456, customer Jan Nowak, 600 100 200\n"),
            qPrintable(r.out));
        QCOMPARE(cli({ "car", "PO 404" }).exitCode, 2);

        // Records elsewhere hold other cars.
        const QString other = tmp->filePath("other.sqlite");
        // --records is accepted before or after the command, and these cars stay out of the
        // default records.
        QCOMPARE(cli({ "--records", other, "cars", "add", "GD 1" }).exitCode, 0);
        QCOMPARE(cli({ "cars", "--records", other }).out, QString("GD 1\n"));
        QVERIFY(!cli({ "cars" }).out.contains("GD 1"));
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("--car on scan") << QStringList { "--car", "WX 1", "scan" } << "--car belongs";
        QTest::newRow("--car without plate") << QStringList { "read", "x.kvset", "--car" } << "--car needs";
        QTest::newRow("--car of no car") << QStringList { "--car", "PO 404", "read", "x.kvset" } << "no car with";
        QTest::newRow("--vin elsewhere") << QStringList { "read", "x.kvset", "--vin", "1" } << "unknown option --vin";
        QTest::newRow("cars add without plate") << QStringList { "cars", "add" } << "cars add needs";
        QTest::newRow("cars add of no plate") << QStringList { "cars", "add", "--" } << "unknown option";
        QTest::newRow("cars add of a dash") << QStringList { "cars", "add", "-" } << "unknown option";
        QTest::newRow("records in a folder") << QStringList { "--records", "/", "cars" } << "cannot be used";
        QTest::newRow("import of nothing") << QStringList { "import", "/nonexistent/car.kvset" } << "nonexistent";
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Every row must fail with exit 2 and name its problem on standard error.
        const Result r = cli(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // Older files into the records, each once; the journal's entries then in history.
    void importTakesEachFileOnce()
    {
        QCOMPARE(cli({ "cars", "add", "WX 1" }).exitCode, 0);
        // A 768-byte image of 0x10 bytes with byte 131 changed to 0x11.
        const QString prm = changedFile("car.kvset", QByteArray(768, '\x10'), { 131 });
        QVERIFY(QDir().mkpath(tmp->filePath("old/parametry/journal")));
        QFile journal(tmp->filePath("old/parametry/journal/journal.jsonl"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        // One whole entry followed by a torn line, so the import takes in one entry and warns of
        // one skipped line.
        journal.write("{\"action\":\"ComboBoxInjTyp\",\"bytes\":[[131,1,2]],\"frames\":[{\"b\":131,\"v\":2}],\"hw\":2,"
                      "\"kind\":\"settings\",\"state\":\"done\",\"sw\":3,\"time\":\"2026-05-04T10:01:30.000Z\"}\n"
                      "{\"action\":\"torn");
        journal.close();
        Result r = cli({ "import", prm, tmp->filePath("old/parametry/journal"), "--car", "wx1" });
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains("1 journal line(s) skipped"), qPrintable(r.err));
        QVERIFY2(r.out.contains("1 journal entries taken in"), qPrintable(r.out));
        // The second import names the journal file rather than its folder; both sources are
        // recognised as taken in before.
        r = cli({ "import", prm, journal.fileName(), "--car", "wx1" });
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.count("taken in before"), 2);
        r = cli({ "car", "WX 1" });
        // The car's timeline shows one import line per source, not one per run.
        QCOMPARE(r.out.count("  import  "), 2);
        QVERIFY2(r.out.contains("file imported: " + QDir::toNativeSeparators(prm)), qPrintable(r.out));
        r = cli({ "history" });
        QCOMPARE(r.exitCode, 0);
        // The imported entry appears in history with the car's plate after the revisions.
        QVERIFY2(r.out.startsWith("2026-05-04") && r.out.contains("Rev.H 2 Rev.S 3  WX 1\n    "), qPrintable(r.out));
    }

    // Which car: none before it is known, the same after a visit, the differing settings after
    // another program changed them.
    void identifyFindsTheCar()
    {
        QVERIFY(startSim());
        Result r = cli(com3() << "identify");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.section('\n', 0, 0), QString("no car"));
        QCOMPARE(cli({ "cars", "add", "WX 12345", "--make", "Skoda" }).exitCode, 0);
        const QString file = tmp->filePath("found.kvset");
        // A read with --car records a visit whose image is the settings the car was left with.
        QCOMPARE(cli(com3() << "--car"
                            << "wx12345"
                            << "read" << file)
                     .exitCode,
            0);
        r = cli(com3() << "identify");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.section('\n', 0, 0), QString("WX 12345 same"));
        QVERIFY2(r.out.contains("WX 12345, Skoda: same settings as left on "), qPrintable(r.out));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Flipping bytes 131 and 167 gives two differing settings, each listed on its own indented
        // line.
        const QString changed = changedFile("changed.kvset", f.readAll(), { 131, 167 });
        // A write without --car is not tied to any car, so identify still compares against WX
        // 12345's visit.
        QCOMPARE(cli(com3() << "write" << changed).exitCode, 0); // no --car: an unassigned visit
        r = cli(com3() << "identify");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.section('\n', 0, 0), QString("WX 12345 2 settings differ"));
        QCOMPARE(r.out.count("\n    "), 2);
    }

    // Two cars with the same controller on one day: each report lists its own changes only, and
    // is kept with its car's visit.
    void eachCarsReportListsItsOwnChanges()
    {
        QVERIFY(startSim());
        QCOMPARE(cli({ "cars", "add", "WX 1" }).exitCode, 0);
        QCOMPARE(cli({ "cars", "add", "WX 2" }).exitCode, 0);
        const QString file = tmp->filePath("factory.kvset");
        QCOMPARE(cli(com3() << "read" << file).exitCode, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray image = f.readAll();
        // Car 1: one main-map cell; car 2 (the controller as car 1 left it): one setting.
        const QString oneFile = changedFile("one.kvset", image, { 167 });
        QFile oneImage(oneFile);
        QVERIFY(oneImage.open(QIODevice::ReadOnly));
        QCOMPARE(cli(com3() << "--car"
                            << "WX 1"
                            << "write" << oneFile)
                     .exitCode,
            0);
        QCOMPARE(cli(com3() << "--car"
                            << "WX 1"
                            << "report" << tmp->filePath("one.pdf"))
                     .exitCode,
            0);
        // two.kvset is built from one.kvset, so WX 2 differs from what WX 1 left only at byte 131.
        QCOMPARE(cli(com3() << "--car"
                            << "WX 2"
                            << "write" << changedFile("two.kvset", oneImage.readAll(), { 131 }))
                     .exitCode,
            0);
        QCOMPARE(cli(com3() << "--car"
                            << "WX 2"
                            << "report" << tmp->filePath("two.pdf"))
                     .exitCode,
            0);
        const QString one = kelvane::test::pdfText(tmp->filePath("one.pdf"));
        const QString two = kelvane::test::pdfText(tmp->filePath("two.pdf"));
        QVERIFY2(!one.isNull(), "pdftotext (poppler-utils) is needed");
        // Keeps the report text between the "Changes of this visit" heading and the "Car setup"
        // section.
        auto changes
            = [](const QString &text) { return text.section("Changes of this visit", 1).section("Car setup", 0, 0); };
        // Each lists one change, and not the other car's.
        const QString ofOne = changes(one).section("after", 1).simplified();
        const QString ofTwo = changes(two).section("after", 1).simplified();
        QVERIFY2(ofOne.startsWith("main map"), qPrintable(ofOne));
        QVERIFY2(!ofTwo.isEmpty() && !ofTwo.contains("main map") && !ofTwo.contains("no changes"), qPrintable(ofTwo));
        // The first word of car 2's change must not appear among car 1's changes.
        QVERIFY2(!ofOne.contains(ofTwo.section(' ', 0, 0)), qPrintable(ofOne + " / " + ofTwo));
        QVERIFY2(one.contains("WX 1") && !one.contains("WX 2") && two.contains("WX 2"), qPrintable(two));
        // Car 1's timeline holds its own report and change lines, a restore point, and nothing
        // from car 2.
        const Result timeline = cli({ "car", "WX 1" });
        QVERIFY2(
            timeline.out.contains("report: one.pdf") && !timeline.out.contains("two.pdf"), qPrintable(timeline.out));
        QVERIFY2(timeline.out.contains("    main map: "), qPrintable(timeline.out));
        QVERIFY2(timeline.out.contains("restore point: "), qPrintable(timeline.out));
    }
};

// Runs the tests without a GUI application, since only processes and files are involved.
QTEST_GUILESS_MAIN(TstCliRecords)
#include "tst_clirecords.moc"
