// The window with the car records on a workshop's server (the test's own): the item "records: this
// laptop / workshop server..." under "options" and what it keeps in the user's configuration, the
// status line's "records: up to date" and "records: offline, N waiting", a records file that shows
// no such line.

#include "../support/WindowRig.h"
#include "AppState.h"
#include "MainWindow.h"
#include "PgServer.h"
#include "RecordsDialog.h"
#include "RecordsPlaceDialog.h"
#include "UserOptions.h"
#include "WorkshopServer.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest>

using namespace kelvane;
using kelvane::test::PgServer;
using kelvane::test::WindowRig;

class TstServerWindow : public QObject {
    Q_OBJECT

    PgServer server;
    QTemporaryDir home; // the laptop's own files (XDG_DATA_HOME)
    int databases = 0;
    QString url;
    WindowRig rig;

    WorkshopServer *workshop() { return rig.form->findChild<WorkshopServer *>(QStringLiteral("WorkshopServer")); }
    QLabel *label() { return rig.child<QLabel>("LabelRecords"); }

    bool startOn(const QString &records)
    {
        WindowRig::Options options;
        options.recordsFile = records;
        return rig.start(options);
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        QVERIFY2(server.start(), qPrintable(server.error()));
    }

    void init()
    {
        if (!server.isRunning())
            QVERIFY2(server.start(), qPrintable(server.error()));
        const QString db = QStringLiteral("s%1").arg(++databases);
        QVERIFY2(server.createDatabase(db), qPrintable(server.error()));
        url = server.url(db);
    }

    void cleanup() { rig.stop(); }

    void theStatusLineSaysHowTheServerStands()
    {
        QVERIFY2(startOn(url), rig.error.c_str());
        QVERIFY(rig.state->records.status().shared);
        QCOMPARE(label()->text(), QStringLiteral("records: up to date"));
        QVERIFY(!label()->isHidden());
        QVERIFY(!rig.form->statusBar()->isHidden());

        QVERIFY(server.stop());
        rig.state->records.sync();
        records::CarDetails car;
        car.plate = QStringLiteral("WX 1");
        QVERIFY(rig.state->records.addCar(car).ok());
        workshop()->refresh();
        QCOMPARE(label()->text(), QStringLiteral("records: offline, 1 waiting"));
        QVERIFY(label()->toolTip().contains(QStringLiteral("the workshop server")));
        // Searching finds the cars this laptop knows, and says so.
        rig.child<QAction>("records1")->trigger();
        auto *dialog = rig.form->findChild<RecordsDialog *>(QStringLiteral("RecordsDialog"));
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("EditCarSearch"))->setText(QStringLiteral("wx"));
        QTRY_VERIFY(dialog->findChild<QTreeWidget *>(QStringLiteral("TreeCars"))->topLevelItemCount() >= 1);
        QTRY_VERIFY(dialog->findChild<QLabel *>(QStringLiteral("LabelRecordsNote"))
                        ->text()
                        .startsWith(QStringLiteral("Offline: the cars this laptop knows")));
        dialog->close();

        QVERIFY(server.start());
        rig.state->records.sync();
        workshop()->refresh();
        QCOMPARE(label()->text(), QStringLiteral("records: up to date"));
        QVERIFY(rig.messages.isEmpty());
    }

    void recordsInAFileShowNoStatusLine()
    {
        QVERIFY2(startOn(QString()), rig.error.c_str());
        QVERIFY(label()->isHidden());
        QVERIFY(rig.form->statusBar()->isHidden());
    }

    void thePlaceIsChosenKeptAndTakenAtOnce()
    {
        QVERIFY2(startOn(QString()), rig.error.c_str());
        QAction *item = rig.child<QAction>("RecordsPlace1");
        QCOMPARE(item->text(), QStringLiteral("records: this laptop / workshop server..."));
        QString refusal;
        rig.user.answerDialog = [&](QDialog &dialog) {
            auto *d = qobject_cast<RecordsPlaceDialog *>(&dialog);
            if (!d)
                return int(QDialog::Rejected);
            d->findChild<QRadioButton *>(QStringLiteral("RadioRecordsServer"))->setChecked(true);
            auto *address = d->findChild<QLineEdit *>(QStringLiteral("EditRecordsServer"));
            // A password in the address keeps the dialog open with the reason.
            address->setText(QStringLiteral("postgresql://fitter:secret@office/workshop"));
            d->accept();
            if (d->result() == QDialog::Accepted)
                return int(QDialog::Accepted);
            refusal = d->findChild<QLabel *>(QStringLiteral("LabelRecordsPlaceProblem"))->text();
            address->setText(url);
            d->accept();
            return d->result();
        };
        item->trigger();
        QVERIFY2(refusal.contains(QStringLiteral("~/.pgpass")), qPrintable(refusal));
        QCOMPARE(records::readUserOptions(rig.state->optionsPath).records, url);
        QFile conf(rig.state->optionsPath);
        QVERIFY(conf.open(QIODevice::ReadOnly));
        QVERIFY(!conf.readAll().contains("secret"));
        // No controller connected: the records are on the server from now on.
        QCOMPARE(rig.state->records.location(), url);
        QCOMPARE(label()->text(), QStringLiteral("records: up to date"));
        QVERIFY2(rig.messages.isEmpty(), qPrintable(rig.messages.join(QLatin1Char('\n'))));

        // Back to this laptop.
        rig.user.answerDialog = [](QDialog &dialog) {
            dialog.findChild<QRadioButton *>(QStringLiteral("RadioRecordsLaptop"))->setChecked(true);
            return int(QDialog::Accepted);
        };
        item->trigger();
        QCOMPARE(records::readUserOptions(rig.state->optionsPath).records, QString());
        QVERIFY(!rig.state->records.status().shared);
        QVERIFY(label()->isHidden());
    }

    void duringAVisitThePlaceWaitsForTheNextStart()
    {
        QVERIFY2(startOn(QString()), rig.error.c_str());
        const QString before = rig.state->records.location();
        QVERIFY(rig.connectEcu());
        rig.user.answerDialog = [this](QDialog &dialog) {
            dialog.findChild<QRadioButton *>(QStringLiteral("RadioRecordsServer"))->setChecked(true);
            dialog.findChild<QLineEdit *>(QStringLiteral("EditRecordsServer"))->setText(url);
            return int(QDialog::Accepted);
        };
        rig.child<QAction>("RecordsPlace1")->trigger();
        QCOMPARE(records::readUserOptions(rig.state->optionsPath).records, url);
        QCOMPARE(rig.state->records.location(), before);
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(
            rig.messages.front().contains(QStringLiteral("from the next start")), qPrintable(rig.messages.front()));
    }
};

QTEST_MAIN(TstServerWindow)
#include "tst_serverwindow.moc"
