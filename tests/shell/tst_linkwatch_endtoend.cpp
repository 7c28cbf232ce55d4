// A pulled adapter with the simulator on a real pseudo-terminal: the window's port is a link to the
// terminal, as /dev/serial/by-id names an adapter. The simulator goes away (its terminal hangs up,
// the link is removed) and comes back on a new terminal under the same link, five times: the window
// shows the loss, does not hammer the missing port, and has live readings again soon after the link
// appears, before the controller's image has been read. The last return is left to finish the
// compare, which resumes without a question (the controller holds what the window holds). The
// times from the link's return to the first accepted live reply are printed with their median.
#include "../support/WindowRig.h"
#include "KelvaneApplication.h"
#include "LinkWatch.h"
#include "MainWindow.h"
#include "PtySimulator.h"
#include "Simulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace kelvane;

namespace {
constexpr int Returns = 5;
constexpr qint64 LiveWithinMs = 2000;
} // namespace

class TstLinkWatchEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void theAdapterPulledAndPluggedBackIn()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("ttyKelvaneAdapter"));
        test::WindowRig::Options options = test::WindowRig::Options::simulatorOnPty();
        options.polling = true;
        test::WindowRig rig;
        QVERIFY2(rig.start(options), rig.error.c_str());
        QVERIFY(QFile::link(QString::fromStdString(rig.pty->slavePath()), link));
        rig.state->session.ports.map(3, link.toStdString());
        TForm1 &form = *rig.form;
        form.F10autoconnect1Click();
        QVERIFY(rig.state->session.conn.Connected);
        const PollingStats &stats = rig.state->session.polling.stats();
        QTRY_VERIFY_WITH_TIMEOUT(stats.accepted >= 3, 3000);
        const QString caption = form.windowTitle();

        // The controller as it was, for every return.
        const ImageBytes held = rig.pty->image();
        const QString imageFile = dir.filePath(QStringLiteral("held.bin"));
        QFile out(imageFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char *>(held.data()), ImageSize);
        out.close();

        std::vector<qint64> liveMs;
        std::unique_ptr<sim::PtySimulator> current;
        for (int round = 0; round < Returns; ++round) {
            // Pulled: the terminal hangs up and its name goes away (the first time the window's own
            // simulator; later the one plugged in, while its image is still being compared).
            if (round == 0) {
                rig.pty->stop();
                QVERIFY(QFile::remove(link));
            } else {
                current->stop();
                QVERIFY(!QFile::exists(link));
            }
            QTRY_VERIFY_WITH_TIMEOUT(
                form.linkWatch()->active() && form.linkWatch()->recovery().phase() == RecoveryPhase::Looking, 3000);
            QVERIFY(form.windowTitle().endsWith(QStringLiteral("link lost")));
            QVERIFY(rig.state->session.writes.held());
            if (round == 0) {
                QTest::qWait(2500);
                // About one attempt a second while the port is missing.
                const int attempts = form.linkWatch()->recovery().attempts();
                QVERIFY2(attempts >= 1 && attempts <= 4, qPrintable(QString::number(attempts)));
            } else {
                QTest::qWait(300);
            }

            // Plugged back in: a new terminal under the same name, the controller as it was.
            sim::SimOptions back;
            back.imageFile = imageFile.toStdString();
            back.linkPath = link.toStdString();
            current = std::make_unique<sim::PtySimulator>(back);
            const std::uint64_t before = stats.accepted;
            QElapsedTimer sinceReturn;
            std::string error;
            QVERIFY2(current->start(&error), error.c_str());
            sinceReturn.start();
            QTRY_VERIFY_WITH_TIMEOUT(stats.accepted > before, 10000);
            liveMs.push_back(sinceReturn.elapsed());
            // Live before the image is compared: changes still wait.
            QCOMPARE(int(form.linkWatch()->recovery().phase()), int(RecoveryPhase::Comparing));
            QVERIFY(rig.state->session.writes.held());
            QVERIFY(!form.windowTitle().endsWith(QStringLiteral("link lost")));
        }
        std::vector<qint64> sorted = liveMs;
        std::sort(sorted.begin(), sorted.end());
        const qint64 median = sorted[sorted.size() / 2];
        QStringList shown;
        for (qint64 ms : liveMs)
            shown << QString::number(ms);
        qInfo("device back to the first accepted live reply, %d returns: %s ms; median %lld ms", Returns,
            qPrintable(shown.join(QStringLiteral(", "))), static_cast<long long>(median));
        QVERIFY2(median <= LiveWithinMs, qPrintable(shown.join(QStringLiteral(", "))));

        // The last return is compared to the end: the same image, so no question, changes taken.
        QElapsedTimer compare;
        compare.start();
        QTRY_VERIFY_WITH_TIMEOUT(!form.linkWatch()->active(), 10000);
        qInfo("the compare ended %lld ms after the first live reply", static_cast<long long>(compare.elapsed()));
        QVERIFY(rig.user.questions.isEmpty());
        QVERIFY(!rig.state->session.writes.held());
        QCOMPARE(form.windowTitle(), caption);
        QVERIFY(current->image() == held);
        form.close();
        current->stop();
    }
};

int main(int argc, char **argv)
{
    KelvaneApplication app(argc, argv);
    TstLinkWatchEndToEnd t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_linkwatch_endtoend.moc"
