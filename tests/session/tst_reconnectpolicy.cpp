// What follows the compare after a lost link, without a window: whether the window goes on, takes
// the controller's image or asks; the choices offered and the one that writes nothing; the question
// in words; and which restore point "go back to the last restore point" loads.
#include "Defaults.h"
#include "ParameterFile.h"
#include "ReconnectPolicy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvane;

class TstReconnectPolicy : public QObject {
    Q_OBJECT

    static ParameterImage base()
    {
        ParameterImage img;
        applyResetDefaults(img, timeBasesFor(0), 100, 200);
        return img;
    }

private slots:
    void settlement_data()
    {
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("incomplete");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<int>("want");
        using S = ReconnectSettlement;
        // The same image goes on whatever else is known.
        QTest::newRow("same") << true << false << false << int(S::SameImage);
        QTest::newRow("same, read incomplete, upload cut") << true << true << true << int(S::SameImage);
        QTest::newRow("other image") << false << false << false << int(S::Ask);
        QTest::newRow("other image, upload cut") << false << false << true << int(S::Ask);
        // What the window never read whole cannot be told apart: the controller's is taken...
        QTest::newRow("other image, read incomplete") << false << true << false << int(S::TakeControllers);
        // ...unless an upload was cut off, which the fitter may want finished.
        QTest::newRow("other image, read incomplete, upload cut") << false << true << true << int(S::Ask);
    }
    void settlement()
    {
        QFETCH(bool, matches);
        QFETCH(bool, incomplete);
        QFETCH(bool, interrupted);
        QFETCH(int, want);
        QCOMPARE(int(settleReconnect(matches, incomplete, interrupted)), want);
    }

    // The choices in the order offered, each with its text and what it does; the one that writes
    // nothing is offered either way.
    void choices()
    {
        QCOMPARE(choiceTexts(reconnectChoices(false)),
            (QStringList {
                "keep the ECU's settings", "send this program's settings", "go back to the last restore point" }));
        QCOMPARE(choiceTexts(reconnectChoices(true)),
            (QStringList { "finish the upload", "keep the ECU's settings", "go back to the last restore point" }));
        QCOMPARE(choiceText(SafeReconnectChoice), QStringLiteral("keep the ECU's settings"));
        QVERIFY(!uploadsWindowImage(SafeReconnectChoice));
        QVERIFY(!uploadsWindowImage(ReconnectChoice::LastRestorePoint));
        QVERIFY(uploadsWindowImage(ReconnectChoice::SendPrograms));
        QVERIFY(uploadsWindowImage(ReconnectChoice::FinishUpload));
    }

    // One line a difference, named by the caller (the row's name where it has no name), at most
    // the lines asked for and then how many more.
    void theQuestionListsTheDifferences()
    {
        ParameterImage controller = base();
        const ParameterImage window = base();
        controller.setByte(125, 3); // engine type: its speeds and the eight axis speeds differ
        controller.setWord(340, 1045); // main enrichment 4
        controller.setBit(540, 5, !controller.bit(540, 5)); // injector heating
        const ImageComparison c = compareImages(controller, window, timeBasesFor(0));
        QCOMPARE(int(c.fields.size() + c.regions.size()), 13);
        const auto name = [](const FieldDef &f) {
            return QLatin1String(f.name) == QLatin1String("RpmSet") ? QString() : QStringLiteral("<%1>").arg(f.name);
        };

        const QString q = reconnectQuestion(c, false, name);
        QVERIFY2(q.startsWith(QStringLiteral("The ECU answers again, but it holds other settings than this program "
                                             "shows:\n\n")),
            qPrintable(q));
        QVERIFY(q.endsWith(QStringLiteral("\n\nWhat is the ECU to hold?")));
        const QStringList lines = q.section(QStringLiteral("\n\n"), 1, 1).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 13); // twelve and the rest counted
        QVERIFY2(lines[0].startsWith(QStringLiteral("RpmSet: ECU ")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("<WzbogacenieGlowne>: ECU 4, program ")), qPrintable(lines[1]));
        QVERIFY(lines[4].startsWith(QStringLiteral("<InjHeat>: ECU ")));
        QVERIFY(lines[5].startsWith(QStringLiteral("RpmAxis 1: ECU ")));
        QCOMPARE(lines[12], QStringLiteral("... and 1 more"));

        const QString cut = reconnectQuestion(c, true, name, 20);
        QVERIFY(cut.contains(QStringLiteral("this program shows (an upload was cut off):")));
        QVERIFY(cut.contains(QStringLiteral("RpmAxis 8: ECU ")));
        QVERIFY(!cut.contains(QStringLiteral("more")));
    }

    // Of the files in the restore-point folder only those named as restore points count; the
    // newest by the time in the name, of one second the highest number.
    void theLastRestorePoint()
    {
        QTemporaryDir start;
        QVERIFY(start.isValid());
        QCOMPARE(latestRestorePoint(start.path()), QString()); // no folder yet
        const QString folder = restorePointDirectory(start.path());
        QVERIFY(QDir().mkpath(folder));
        const auto touch = [&](const char *name) {
            QFile f(QDir(folder).filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        };
        touch("notes.txt"); // sorts after every restore point by name
        touch("zz-my-car.kvset");
        QCOMPARE(latestRestorePoint(start.path()), QString());
        touch("2026-12-09_23-59-59_before-reset.kvset");
        touch("2026-12-10_14-03-27_before-load.kvset");
        touch("2026-12-10_14-03-27_before-load_2.kvset");
        touch("2026-12-10_14-03-27_before-load_10.kvset");
        touch("2026-12-10_09-00-00_before-reconnect.kvset");
        QVERIFY(QDir(folder).mkdir(QStringLiteral("2026-12-11_00-00-00_before-load.kvset"))); // not a file
        QCOMPARE(latestRestorePoint(start.path()), QDir(folder).filePath("2026-12-10_14-03-27_before-load_10.kvset"));

        // As the uploads keep them: a second one of the same second is numbered and is the latest.
        QTemporaryDir other;
        const QDateTime when(QDate(2026, 12, 10), QTime(14, 3, 27));
        QString error;
        const QString first = writeRestorePoint(other.path(), base().bytes, QStringLiteral("load"), when, &error);
        const QString second = writeRestorePoint(other.path(), base().bytes, QStringLiteral("load"), when, &error);
        QVERIFY2(!first.isEmpty() && !second.isEmpty() && first != second, qPrintable(error));
        QCOMPARE(latestRestorePoint(other.path()), second);
    }
};

QTEST_GUILESS_MAIN(TstReconnectPolicy)
#include "tst_reconnectpolicy.moc"
