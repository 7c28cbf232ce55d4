// kelvane-cli end to end, against kelvane-sim on a real pseudo-terminal mapped as COM3.
#include "LogText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "../support/PdfText.h"

using namespace kelvane;

namespace {
// Directory of the built kelvane-cli and kelvane-sim. Every process these tests start is looked up
// under it, so KELVANE_BIN_DIR must be defined when the test is compiled.
const QString BinDir = QStringLiteral(KELVANE_BIN_DIR);

// Outcome of one kelvane-cli run as cli() collects it. exitCode stays -1 when the run timed out or
// did not end normally, so a comparison with any real exit code then fails.
struct Result {
    int exitCode = -1;
    QString out, err;
};
} // namespace

// Each private slot is one test, and cleanup() runs after every one, so a simulator left running
// is stopped before the next test. The single tmp directory lives for the whole run, so files,
// restore points and journal entries written by earlier tests are still there for later ones.
class TstCli : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // The running simulator, owned here until stopSim() deletes it; null while none runs.
    QProcess *sim = nullptr;
    // Path handed to the simulator with --link. startSim() waits for it to exist, and com3() maps
    // it as COM3.
    QString link;

    // Stops any earlier simulator, then starts a fresh one. Options go after the link, so {"--sw",
    // "4"} runs kelvane-sim --link <tmp>/ecu --sw 4. It waits up to 5 s for the start, then up to
    // 50 rounds of 100 ms (about 5 s) for the first line.
    bool startSim(const QStringList &options = {})
    {
        stopSim();
        link = tmp.filePath("ecu");
        sim = new QProcess(this);
        sim->setProgram(BinDir + "/kelvane-sim");
        sim->setArguments(QStringList { "--link", link } + options);
        sim->start();
        // A process that fails to start leaves sim set, so cleanup() still terminates and deletes
        // it.
        if (!sim->waitForStarted(5000))
            return false;
        // The simulator prints the slave's path as its first line once it is ready.
        for (int i = 0; i < 50 && !sim->canReadLine(); ++i)
            sim->waitForReadyRead(100);
        // Ready means both a printed line and an existing link path; the CLI opens the path, so
        // the line alone is not enough.
        return sim->canReadLine() && QFile::exists(link);
    }
    void stopSim()
    {
        if (!sim)
            return;
        // Asks the simulator to end, and kills it if it is still running after 3 s, so a simulator
        // that ignores the request cannot hang the run.
        sim->terminate();
        if (!sim->waitForFinished(3000))
            sim->kill();
        // Deleting and clearing sim lets startSim() and cleanup() call this again without harm.
        delete sim;
        sim = nullptr;
    }
    // Runs kelvane-cli to its end and collects the exit code and both output streams. The working
    // directory and both XDG directories point into tmp, so the files the CLI keeps there land in
    // this test's directory and not in the user's home.
    Result cli(const QStringList &args, int timeoutMs = 60000)
    {
        QProcess p;
        p.setWorkingDirectory(tmp.path()); // restore points go under parametry/backup/ of it
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", tmp.filePath("data")); // the car records of this test
        env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(BinDir + "/kelvane-cli", args);
        Result r;
        // On a timeout the process is killed and reaped. The Result keeps exitCode -1 and err
        // "timed out", so the failing comparison shows why.
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            r.err = "timed out";
            return r;
        }
        // After a crash or a kill, Qt's exit code carries no meaning, so it is reported as -1
        // instead.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // COM3 mapping placed before the command, as in com3() << "scan"; it gives "--com",
    // "3=<tmp>/ecu".
    QStringList com3() const { return { "--com", "3=" + link }; }
    // Returns the full path written, or an empty string when the file cannot be opened or not
    // every byte was written.
    QString writeFile(const QString &name, const QByteArray &data)
    {
        QFile f(tmp.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return QString();
        return f.fileName();
    }
    // The restore point a write or reset printed, checked to be a 768-byte file in parametry/backup/.
    QString restorePointOf(const Result &r)
    {
        // Matched line by line, so the restore point line may sit anywhere in stdout; the first
        // match is used.
        const QRegularExpressionMatch m
            = QRegularExpression("^restore point: (.+)$", QRegularExpression::MultilineOption).match(r.out);
        if (!m.hasMatch())
            return QString();
        const QString path = m.captured(1);
        // The path is accepted only if its directory is parametry/backup under tmp and it is
        // exactly 768 bytes. A right-sized file elsewhere still gives an empty string.
        if (QFileInfo(path).dir() != QDir(tmp.filePath("parametry/backup")) || QFileInfo(path).size() != 768)
            return QString();
        return path;
    }
    // Output that is not a JSON object yields an empty object. Lookups then give undefined values,
    // and the comparisons fail instead of crashing.
    static QJsonObject fieldsOf(const QString &showOutput)
    {
        return QJsonDocument::fromJson(showOutput.toUtf8()).object()["fields"].toObject();
    }

    // A controller that goes and stays away: live gives up after --wait-link, with the summary of
    // what it got after the reason, exit 7.
    static void checkGaveUp(int exitCode, const QString &err, bool rowsBefore)
    {
        // QCOMPARE and QVERIFY return only from this helper, so after a failed check here the
        // calling test goes on to its next line.
        QCOMPARE(exitCode, 7);
        QVERIFY2(err.contains("the link did not come back within 1.5 s"), qPrintable(err));
        const QRegularExpressionMatch m
            = QRegularExpression("requests: (\\d+), accepted: (\\d+), rejected: (\\d+)").match(err);
        QVERIFY2(m.hasMatch(), qPrintable(err));
        // The reason must come before the summary on stderr.
        QVERIFY(err.indexOf("did not come back") < err.indexOf("requests:"));
        // rowsBefore says whether any reply was accepted before the link went. Four printed lines
        // give true; a link lost during the image read gives false.
        QCOMPARE(m.captured(2).toInt() > 0, rowsBefore);
    }
private slots:
    // Runs after each test function and each data row, so every test starts its own simulator.
    void cleanup() { stopSim(); }

    void scanPrintsTheCaption()
    {
        QVERIFY(startSim());
        const Result r = cli(com3() << "scan");
        QCOMPARE(r.exitCode, 0);
        // The whole caption is compared exactly, including the two spaces before COM3.
        QCOMPARE(r.out.trimmed(), QString("Kelvane Sequential v.3.02+OBD Rev.H 2 Rev.S 3 TQ204  COM3"));
    }

    void revisionRefused()
    {
        // With --sw 4 the scan must end with exit 3, and the message appears on stdout, not on
        // stderr.
        QVERIFY(startSim({ "--sw", "4" }));
        const Result r = cli(com3() << "scan");
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.out.trimmed(), QString("Need software update. Download From www !!!"));
    }

    void nothingFound()
    {
        // No simulator runs and COM3 points at a path that does not exist, so nothing answers.
        const Result r = cli({ "--com", "3=" + tmp.filePath("missing"), "scan" });
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("No controller found"));
    }

    void readWritesTheControllersImage()
    {
        // Start the controller from a known file and read it back.
        QByteArray known(768, 0);
        // Bytes 0, 1 and 7 are 11, 48 and 14 (270 & 0xFF). 37 is odd, so each block of 256 bytes
        // holds every byte value once, and a shifted or swapped block shows in the comparison.
        for (int i = 0; i < 768; ++i)
            known[i] = static_cast<char>((i * 37 + 11) & 0xFF);
        QFile f(tmp.filePath("known.kvset"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(known);
        f.close();
        // The simulator starts from this image, so read must return exactly these 768 bytes.
        QVERIFY(startSim({ "--image", f.fileName() }));
        const QString out = tmp.filePath("backup.kvset");
        const Result r = cli(com3() << "read" << out);
        QCOMPARE(r.exitCode, 0);
        QFile back(out);
        QVERIFY(back.open(QIODevice::ReadOnly));
        const QByteArray got = back.readAll();
        QCOMPARE(got.size(), 768);
        QCOMPARE(got, known);
    }

    void readToAnUnwritablePlaceFailsCleanly()
    {
        QVERIFY(startSim());
        // The path's parent directories do not exist. The read must fail with exit 2 and create
        // neither the file nor the directory "no".
        const QString out = tmp.filePath("no/such/dir/backup.kvset");
        const Result r = cli(com3() << "read" << out);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(!QFile::exists(out));
        QVERIFY(QDir(tmp.filePath("no")).exists() == false);
    }

    // A file written to the controller verifies; one changed setting is named and gives exit 4.
    void writeThenVerify()
    {
        QByteArray image(768, 0);
        for (int i = 0; i < 768; ++i)
            image[i] = char((i * 37 + 11) & 0xFF); // word 0 is not 0xAAAA: the marker is not compared
        // The word is stored low byte first: 1045 & 0xFF = 21 at 340 and 1045 >> 8 = 4 at 341.
        image[340] = char(1045 & 0xFF); // main enrichment +4 %
        image[341] = char(1045 >> 8);
        const QString file = writeFile("car.kvset", image);
        QVERIFY(startSim());

        // The simulator started from its own image, so the restore point holds that image and must
        // differ from the file written.
        const Result w = cli(com3() << "write" << file);
        QVERIFY2(w.exitCode == 0, qPrintable(w.err));
        const QString restore = restorePointOf(w);
        QVERIFY2(!restore.isEmpty(), qPrintable(w.out));
        QFile before(restore);
        QVERIFY(before.open(QIODevice::ReadOnly));
        QVERIFY(before.readAll() != image); // the controller's own image from before the write
        // Journalled as the window journals a load: the action and the settings it changed in words.
        const Result history = cli({ "history", "--last", "1" });
        QCOMPARE(history.exitCode, 0);
        // The first line is two space-free fields, then the action, the size and the revision,
        // each separated by two spaces. The next pattern needs an indented line with " -> " naming
        // a changed setting.
        QVERIFY2(history.out.contains(QRegularExpression("^\\S+ \\S+  load parameter file  768 bytes  Rev.H ")),
            qPrintable(history.out));
        QVERIFY2(history.out.contains(QRegularExpression("\n    \\S.* -> ")), qPrintable(history.out));

        // The same file verifies with exit 0 and prints nothing on stdout.
        const Result same = cli(com3() << "verify" << file);
        QVERIFY2(same.exitCode == 0, qPrintable(same.out + same.err));
        QVERIFY(same.out.isEmpty());

        // Only the low byte changes, to 1055 & 0xFF = 31. With the high byte still 4 the word
        // reads 4 × 256 + 31 = 1055, so verify must name just that setting with both shown values
        // and exit 4.
        image[340] = char(1055 & 0xFF); // +5 %
        const QString changed = writeFile("changed.kvset", image);
        const Result differs = cli(com3() << "verify" << changed);
        QCOMPARE(differs.exitCode, 4);
        QCOMPARE(differs.out, QString("WzbogacenieGlowne: file 5, controller 4\n"));
    }

    // The reset keeps the cylinder count and the work-time counters and sets the factory rpm axis.
    void resetKeepsWorkTimeAndCylinders()
    {
        QVERIFY(startSim());
        // --yes is needed; the badInput row "reset without --yes" expects exit 2.
        const Result r = cli(com3() << "reset"
                                    << "--yes");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString restore = restorePointOf(r);
        QVERIFY2(!restore.isEmpty(), qPrintable(r.out));
        // history runs a second time only to print it when the check fails.
        QVERIFY2(cli({ "history" }).out.contains("  reset to defaults  768 bytes"), qPrintable(cli({ "history" }).out));
        const QString after = tmp.filePath("after-reset.kvset");
        QCOMPARE(cli(com3() << "read" << after).exitCode, 0);

        // was is the controller before the reset, taken from its restore point; now is what it
        // holds after.
        const QJsonObject was = fieldsOf(cli({ "show", restore }).out);
        const QJsonObject now = fieldsOf(cli({ "show", after }).out);
        // RpmAxis sits at the top level of show's JSON, not under "fields", so the output is
        // parsed once more.
        const QJsonObject shown = QJsonDocument::fromJson(cli({ "show", after }).out.toUtf8()).object();
        QCOMPARE(shown["RpmAxis"].toArray(), (QJsonArray { 1000, 1500, 2000, 3000, 4000, 5000, 6000, 7000 }));
        QCOMPARE(now["RpmSet"].toObject()["stored"].toInt(), 0);
        QCOMPARE(now["InjNum"].toObject()["stored"], was["InjNum"].toObject()["stored"]);
        // kept >= before allows for the running engine counting on. kept > 0 also fails a zeroed
        // counter when before was zero.
        for (const char *counter : { "SavedPetrolWorkTime", "SavedGasWorkTime" }) {
            // The simulated engine counts on from the saved value while it runs.
            const qint64 before = was[counter].toObject()["stored"].toInteger();
            const qint64 kept = now[counter].toObject()["stored"].toInteger();
            QVERIFY2(kept >= before && kept > 0, counter);
        }
    }

    void interruptedWriteIsAFailedUpload()
    {
        // 768 bytes, each 0x11.
        const QString file = writeFile("upload.kvset", QByteArray(768, 0x11));
        QVERIFY(startSim());
        const QDir backup(tmp.filePath("parametry/backup"));
        // Counts the files in parametry/backup. earlier is taken first because earlier tests leave
        // restore points in the same directory.
        const auto restorePoints = [&] { return backup.entryList(QDir::Files).size(); };
        const auto earlier = restorePoints();
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        p.start(BinDir + "/kelvane-cli", com3() << "write" << file);
        QVERIFY(p.waitForStarted());
        // The restore point is written right before the first word goes out.
        QElapsedTimer t;
        t.start();
        // Polls every 20 ms until a new restore point appears, the CLI ends, or 30 s pass. The
        // extra 300 ms lets the upload start, and the CLI must still be running for the interrupt
        // to land mid-upload.
        while (restorePoints() == earlier && t.elapsed() < 30000 && p.state() == QProcess::Running)
            QTest::qWait(20);
        QTest::qWait(300);
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 130);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains("the upload failed") && err.contains("nothing was committed"), qPrintable(err));
        // The restore point line must still be the start of stdout after the interrupt.
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).startsWith("restore point: "));
    }

    void liveRecords()
    {
        QVERIFY(startSim());
        // 20 rows plus the header make 21 lines. The first row is at 0.07 and the twentieth at
        // 1.40, which is 20 × 70 ms, so rows are 70 ms apart.
        const Result r = cli(com3() << "live"
                                    << "--count"
                                    << "20");
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines[0], QString::fromStdString(kelvane::logHeader(kelvane::logAllSelectableColumns())));
        QVERIFY(lines[1].startsWith("0.07,"));
        QVERIFY(lines[20].startsWith("1.40,"));
        // Every row has exactly as many commas as the header, so no column is missing or extra.
        for (int i = 1; i < lines.size(); ++i)
            QCOMPARE(lines[i].count(','), lines[0].count(','));
        QVERIFY2(r.err.contains("requests: 20, accepted: 20, rejected: 0"), qPrintable(r.err));
        // The engine runs: the speed column moves over 1.4 s.
        QSet<QString> rpm;
        // section(',', 3, 3) is the fourth column; more than one distinct value means it changed
        // during the run.
        for (int i = 1; i < lines.size(); ++i)
            rpm << lines[i].section(',', 3, 3);
        QVERIFY(rpm.size() > 1);
    }

    void droppedRepliesAreCountedAsRejected()
    {
        // The simulator is started with --drop-every 5; all 50 rows must still be printed.
        QVERIFY(startSim({ "--drop-every", "5" }));
        const Result r = cli(com3() << "live"
                                    << "--count"
                                    << "50");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).size(), 51);
        QRegularExpression re("requests: (\\d+), accepted: (\\d+), rejected: (\\d+)");
        auto m = re.match(r.err);
        QVERIFY2(m.hasMatch(), qPrintable(r.err));
        // Every request counts once as either accepted or rejected. At least 50 / 5 = 10 must be
        // rejected.
        QCOMPARE(m.captured(1).toInt(), 50);
        QCOMPARE(m.captured(2).toInt() + m.captured(3).toInt(), 50);
        QVERIFY2(m.captured(3).toInt() >= 10, qPrintable(r.err)); // every fifth request goes unanswered
    }

    void livePullIsRiddenThrough()
    {
        // The scan and the image read take about 3.5 s; the adapter is pulled a while later and
        // plugged back in (a new terminal under the same name) two seconds after that. About 20 of
        // the 80 rows (one per 70 ms) come before the pull, never all of them: 5 s hold at most 71.
        QVERIFY(startSim({ "--hangup-after", "5" }));
        // Started by hand rather than through cli(), so the test can act while it runs. It
        // inherits the test's own environment, not tmp's XDG directories.
        QProcess live;
        live.setWorkingDirectory(tmp.path());
        live.start(BinDir + "/kelvane-cli",
            com3() << "live"
                   << "--count"
                   << "80");
        // Waits for the simulator to end on its own hangup. A new one is started 2 s later under
        // the same link name.
        QVERIFY(sim->waitForFinished(20000));
        QTest::qWait(2000);
        QVERIFY(startSim());
        QVERIFY2(live.waitForFinished(60000), "the live run did not end");
        QCOMPARE(live.exitCode(), 0);
        const QString out = QString::fromUtf8(live.readAllStandardOutput());
        const QString err = QString::fromUtf8(live.readAllStandardError());
        // Every row counted, header included; the loss and the return said on stderr.
        QCOMPARE(out.split('\n', Qt::SkipEmptyParts).size(), 81);
        QVERIFY2(err.contains("link to the controller was lost"), qPrintable(err));
        // The pattern needs exactly one decimal digit. The gap is at least the 2 s wait, so the
        // reported time must be 2.0 or more.
        const QRegularExpressionMatch m = QRegularExpression("link is back after (\\d+\\.\\d) s").match(err);
        QVERIFY2(m.hasMatch(), qPrintable(err));
        QVERIFY2(m.captured(1).toDouble() >= 2.0, qPrintable(err));
    }

    void liveGivesUpOnALinkThatStaysAway()
    {
        QVERIFY(startSim());
        QProcess live;
        live.setWorkingDirectory(tmp.path());
        live.start(BinDir + "/kelvane-cli",
            com3() << "live"
                   << "--wait-link"
                   << "1.5");
        // Waits up to 150 × 100 ms = 15 s for four lines, the header and three rows. Replies were
        // therefore accepted before the pull, which is why rowsBefore is true below.
        QByteArray out;
        for (int i = 0; i < 150 && out.count('\n') < 4; ++i) {
            live.waitForReadyRead(100);
            out += live.readAllStandardOutput();
        }
        QVERIFY2(out.count('\n') >= 4, out.constData());
        // Pulled for good: the terminal hangs up and its name goes away.
        QElapsedTimer gone;
        gone.start();
        // The simulator is stopped and no new one follows. Timing starts just before, so the 8 s
        // limit covers the 1.5 s wait plus the time to notice the loss.
        stopSim();
        QVERIFY2(live.waitForFinished(15000), "the live run did not give up");
        QVERIFY2(gone.elapsed() < 8000, qPrintable(QString::number(gone.elapsed())));
        checkGaveUp(live.exitCode(), QString::fromUtf8(live.readAllStandardError()), true);
    }
    void liveGivesUpWhenTheControllerGoesDuringTheImageRead()
    {
        // The scan ends within the first second or two; the image read takes three more.
        QVERIFY(startSim({ "--hangup-after", "2.5" }));
        // The hangup at 2.5 s falls inside the image read; the whole run gets 20 s.
        const Result r = cli(com3() << "live"
                                    << "--count"
                                    << "100"
                                    << "--wait-link"
                                    << "1.5",
            20000);
        checkGaveUp(r.exitCode, r.err, false);
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).size(), 1); // the header alone
    }

    void noAcceptedReplyIsAFailure()
    {
        // With --drop-every 1 no request is answered. The run must end with exit 4, yet still
        // print its 20 rows.
        QVERIFY(startSim({ "--drop-every", "1" }));
        const Result r = cli(com3() << "live"
                                    << "--count"
                                    << "20");
        QCOMPARE(r.exitCode, 4);
        // The rows are still there, as the logger keeps them.
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).size(), 21);
        QVERIFY2(r.err.contains("in a row rejected"), qPrintable(r.err));
        QVERIFY2(r.err.contains("accepted: 0"), qPrintable(r.err));
    }

    void notFoundNamesTheDevicesThatCannotBeUsed()
    {
        QFile plain(tmp.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // One missing path and one plain file. Each must be named on stderr with its COM number
        // and its own reason.
        const Result r = cli({ "--com", "2=" + tmp.filePath("missing"), "--com", "5=" + plain.fileName(), "scan" });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("COM2 " + tmp.filePath("missing") + ": No such file or directory"), qPrintable(r.err));
        QVERIFY2(r.err.contains("COM5 " + plain.fileName() + ": not a terminal"), qPrintable(r.err));
    }

    void readNeverReplacesAFifoOrADevice()
    {
        const QString fifo = tmp.filePath("fifo");
        // After a refused read, the path must still be a FIFO, not replaced by a regular file. The
        // 20 s limit bounds a run that would block on it.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(startSim());
        const Result r = cli(com3() << "read" << fifo, 20000);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("not a regular file"), qPrintable(r.err));
        struct stat st { };
        QVERIFY(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        // A symbolic link to it is followed, and refused the same way.
        const QString viaLink = tmp.filePath("fifo-link");
        QVERIFY(QFile::link(fifo, viaLink));
        QCOMPARE(cli(com3() << "read" << viaLink, 20000).exitCode, 2);
        // The link itself must remain a symbolic link after the refused read.
        QVERIFY(QFileInfo(viaLink).isSymLink());
    }

    void showOfAFifoDoesNotWait()
    {
        const QString fifo = tmp.filePath("showfifo");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // A run that waited for a writer would hit the 10 s limit and give -1 instead of 2.
        const Result r = cli({ "show", fifo }, 10000);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("not a regular file"), qPrintable(r.err));
    }

    // An interrupt ends every command promptly with 130 and leaves nothing half-done behind.
    void interruptEndsTheCommand_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("afterMs");
        // afterMs is how long the command runs before the signal; signal is what it receives.
        QTest::addColumn<int>("signal");
        QTest::newRow("read, SIGINT during the image read")
            << QStringList { "read", "interrupted.kvset" } << 2000 << SIGINT;
        QTest::newRow("read, SIGINT during the scan") << QStringList { "read", "interrupted.kvset" } << 300 << SIGINT;
        QTest::newRow("live, SIGTERM") << QStringList { "live" } << 5000 << SIGTERM;
        QTest::newRow("scan, SIGINT") << QStringList { "scan" } << 200 << SIGINT;
    }
    void interruptEndsTheCommand()
    {
        QFETCH(QStringList, command);
        QFETCH(int, afterMs);
        QFETCH(int, signal);
        // Without a controller on COM3 the scan runs through all ports; with one, the read takes seconds.
        QVERIFY(startSim());
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        // com3() + command keeps the --com option in front of the command.
        p.start(BinDir + "/kelvane-cli", com3() + command);
        QVERIFY(p.waitForStarted());
        QTest::qWait(afterMs);
        // The command must still be running when signalled; otherwise the row would test nothing.
        QCOMPARE(p.state(), QProcess::Running);
        QElapsedTimer t;
        t.start();
        ::kill(static_cast<pid_t>(p.processId()), signal);
        QVERIFY(p.waitForFinished(5000));
        // The command must end within 1.5 s of the signal, with a normal exit and code 130.
        // interrupted.kvset is relative, so it would appear in tmp, and it must not exist.
        QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        QVERIFY(!QFile::exists(tmp.filePath("interrupted.kvset")));
    }

    void liveStopsWhenStdoutIsGone()
    {
        QVERIFY(startSim());
        QProcess sh;
        // head -3 exits after three lines and closes the pipe. The CLI must stop on its own, or sh
        // waits for it until the 30 s limit. Both paths are single-quoted for the shell.
        sh.start("sh", { "-c", QString("'%1' --com 3='%2' live | head -3").arg(BinDir + "/kelvane-cli", link) });
        QVERIFY2(sh.waitForFinished(30000), "kelvane-cli kept polling after head went away");
        // Three lines split on '\n' give four parts, the last one empty.
        QCOMPARE(sh.readAllStandardOutput().split('\n').size(), 4); // three lines and the last break
    }

    void showDecodesAFile()
    {
        QByteArray image(768, 0);
        image[125] = 3; // 4 cylinders
        image[340] = char(1045 & 0xFF); // main enrichment 4 %
        image[341] = char(1045 >> 8);
        // 128 bytes, 167 up to 294, each set to 100.
        for (int i = 167; i < 295; ++i)
            image[i] = char(100);
        QFile f(tmp.filePath("car.kvset"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();
        const Result r = cli({ "show", f.fileName() });
        QCOMPARE(r.exitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QVERIFY(o.contains("fields"));
        const QJsonObject wz = o["fields"].toObject()["WzbogacenieGlowne"].toObject();
        // The stored word 1045 from bytes 340 and 341 must show as 4.0.
        QCOMPARE(wz["stored"].toInt(), 1045);
        QCOMPARE(wz["shown"].toDouble(), 4.0);
        // Shapes of the decoded tables: MainMap is 16 rows of 8, and the other tables each have
        // their own fixed length.
        const QJsonArray map = o["MainMap"].toArray();
        QCOMPARE(map.size(), 16);
        QCOMPARE(map[0].toArray().size(), 8);
        QCOMPARE(map[15].toArray()[7].toDouble(), 0.0);
        QCOMPARE(o["Map2D"].toArray().size(), 16);
        QCOMPARE(o["RpmAxis"].toArray().size(), 8);
        QCOMPARE(o["InjTimeAxis"].toArray().size(), 16);
        QCOMPARE(o["GasTempMap"].toObject()["points"].toArray().size(), 6);
        QCOMPARE(o["ReducerTempMap"].toObject()["corrections"].toArray().size(), 6);
    }

    void showOfAShortFileWarns()
    {
        QFile f(tmp.filePath("short.kvset"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 100 bytes, far short of 768. show still exits 0 and prints a JSON object, but warns on
        // stderr.
        f.write(QByteArray(100, 1));
        f.close();
        const Result r = cli({ "show", f.fileName() });
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(QJsonDocument::fromJson(r.out.toUtf8()).isObject());
    }

    void errorsAndTroubleCodesOfTheSimulator()
    {
        QVERIFY(startSim());
        Result r = cli(com3() << "errors");
        QCOMPARE(r.exitCode, 0);
        const QStringList faults = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(faults.size(), 2); // the simulator starts with faults 8 and 16
        // Each fault line starts with its number and a space, so "8 " cannot match a line for 80.
        QVERIFY2(faults[0].startsWith("8 ") && faults[1].startsWith("16 "), qPrintable(r.out));
        r = cli(com3() << "dtc");
        QCOMPARE(r.exitCode, 0);
        // The trouble codes must come in exactly this order.
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), (QStringList { "P0301", "P0171" }));
        r = cli(com3() << "errors"
                       << "--clear"
                       << "--yes");
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("NO Errors"), qPrintable(r.out));
        r = cli(com3() << "dtc"
                       << "--clear"
                       << "--yes");
        QCOMPARE(r.exitCode, 0);
        // Both erases are journalled as the window's are, newest first.
        const QStringList history = cli({ "history" }).out.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(history.size() == 2, qPrintable(history.join('\n')));
        QVERIFY2(history[0].contains("  OBD erase  0 bytes") && history[1].contains("  erase errors  0 bytes"),
            qPrintable(history.join('\n')));
    }

    // The report of the simulator (its faults and trouble codes) and of a parameter file; a target
    // that is no regular file is refused before the controller is asked.
    void reportOfTheSimulatorAndOfAFile()
    {
        QVERIFY(startSim());
        const QString pdf = tmp.filePath("car.pdf");
        Result r = cli(com3() << "report" << pdf << "--title"
                              << "Nowak, VW Golf");
        QCOMPARE(r.exitCode, 0);
        QString text = test::pdfText(pdf);
        // pdfText gives a null string when pdftotext cannot be run, so the failure names the
        // needed tool.
        QVERIFY2(!text.isNull(), "pdftotext (poppler-utils) is needed");
        for (const char *needle : { "Nowak, VW Golf", "8 ErrPres_L", "16 ErrRpm_L", "P0301, P0171", "min.inj", "COM3" })
            QVERIFY2(text.contains(QString::fromUtf8(needle)), needle);
        const QString file = tmp.filePath("car.kvset");
        QCOMPARE(cli(com3() << "read" << file).exitCode, 0);
        stopSim();
        // The simulator is stopped first, so the report must come from the file alone. It must
        // carry the Polish heading and the file's path, and no fault text.
        r = cli({ "report", tmp.filePath("file.pdf"), "--from", file, "--lang", "Polish" });
        QCOMPARE(r.exitCode, 0);
        text = test::pdfText(tmp.filePath("file.pdf"));
        QVERIFY2(text.contains("1.Ustawienia pojazdu") && text.contains(file) && !text.contains("ErrPres_L"),
            qPrintable(text));
        QVERIFY(QDir(tmp.path()).mkdir("folder.pdf"));
        // The target is a directory and COM3 points nowhere. Refusing without "No controller"
        // shows the target is checked before any port is tried.
        r = cli({ "--com", "3=" + tmp.filePath("missing"), "report", tmp.filePath("folder.pdf") });
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("not a regular file") && !r.err.contains("No controller"), qPrintable(r.err));
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("missing file") << QStringList { "show", "/nonexistent/car.kvset" };
        QTest::newRow("bad --com") << QStringList { "--com", "17=/dev/null", "scan" };
        QTest::newRow("--com without value") << QStringList { "scan", "--com" };
        QTest::newRow("unknown option") << QStringList { "--frobnicate", "scan" };
        QTest::newRow("bad baud") << QStringList { "show", "x", "--baud", "9600" };
        QTest::newRow("bad count") << QStringList { "live", "--count", "many" };
        QTest::newRow("no command") << QStringList {};
        QTest::newRow("read without file") << QStringList { "read" };
        QTest::newRow("reset without --yes") << QStringList { "reset" };
        QTest::newRow("--yes on another command") << QStringList { "scan", "--yes" };
        QTest::newRow("write of a missing file") << QStringList { "write", "/nonexistent/car.kvset" };
        QTest::newRow("verify of a directory") << QStringList { "verify", "/" };
        QTest::newRow("--wait-link without seconds") << QStringList { "live", "--wait-link", "soon" };
        QTest::newRow("negative --wait-link") << QStringList { "live", "--wait-link", "-1" };
        QTest::newRow("--wait-link on read") << QStringList { "read", "x.bin", "--wait-link", "5" };
    }
    // Every row must fail with exit 2 and a non-empty stderr within 10 s. None of them starts a
    // simulator.
    void badInput()
    {
        QFETCH(QStringList, args);
        const Result r = cli(args, 10000);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!r.err.trimmed().isEmpty());
    }
};

// Creates a QCoreApplication without a display, which QProcess signals and QTest::qWait need for
// their event loop.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
