// kelvane-cli with the car records on a workshop's server (the test's own): --records with the
// server's address and the same in the user's options, a command's visit sent before it ends,
// work out of the server's reach kept and sent by records sync, records status, records copy of a
// laptop's file, a server of a newer schema refused. The controller of the visit is kelvane-sim on a
// real pseudo-terminal mapped as COM3.

#include "PgServer.h"
#include "UserOptions.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using kelvane::test::PgServer;

namespace {

const QString BinDir = QStringLiteral(KELVANE_BIN_DIR);

struct Result {
    int exitCode = -1;
    QString out, err;
};

} // namespace

class TstCliServer : public QObject {
    Q_OBJECT

    PgServer server;
    std::unique_ptr<QTemporaryDir> tmp;
    int databases = 0;
    QString db;
    QString url;

    // `laptop`: the folder of the laptop's own files (its records file, its configuration).
    Result cli(const QStringList &args, const QString &laptop = QStringLiteral("a"))
    {
        QProcess p;
        p.setWorkingDirectory(tmp->path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp->filePath(laptop + QStringLiteral("/data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp->filePath(laptop + QStringLiteral("/config")));
        p.setProcessEnvironment(env);
        p.start(BinDir + QStringLiteral("/kelvane-cli"), args);
        Result r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("timed out");
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    Result onServer(const QStringList &args, const QString &laptop = QStringLiteral("a"))
    {
        return cli(QStringList { QStringLiteral("--records"), url } + args, laptop);
    }

    qint64 count(const QString &sql)
    {
        QString out;
        if (!server.psql(db, sql, &out))
            qWarning() << server.error();
        return out.trimmed().toLongLong();
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.error())); }

    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        if (!server.isRunning())
            QVERIFY2(server.start(), qPrintable(server.error()));
        db = QStringLiteral("c%1").arg(++databases);
        QVERIFY2(server.createDatabase(db), qPrintable(server.error()));
        url = server.url(db);
    }

    void aCommandsVisitReachesTheServerBeforeItEnds()
    {
        Result r = onServer({ QStringLiteral("cars"), QStringLiteral("add"), QStringLiteral("WX 12345"),
            QStringLiteral("--make"), QStringLiteral("Skoda") });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(1));

        QProcess sim;
        const QString link = tmp->filePath(QStringLiteral("ecu"));
        sim.start(BinDir + QStringLiteral("/kelvane-sim"), { QStringLiteral("--link"), link });
        QVERIFY(sim.waitForStarted(5000));
        for (int i = 0; i < 50 && !sim.canReadLine(); ++i)
            sim.waitForReadyRead(100);
        r = onServer({ QStringLiteral("--com"), QStringLiteral("3=") + link, QStringLiteral("--car"),
            QStringLiteral("wx12345"), QStringLiteral("read"), tmp->filePath(QStringLiteral("backup.bin")) });
        sim.kill();
        sim.waitForFinished();
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM visits v JOIN cars c ON c.id = v.car_id"
                                      " WHERE c.plate_key = 'WX12345' AND v.found_hash IS NOT NULL")),
            qint64(1));
        // Another laptop finds the car and its visit.
        const Result other = onServer({ QStringLiteral("car"), QStringLiteral("WX 12345") }, QStringLiteral("b"));
        QVERIFY2(other.exitCode == 0, qPrintable(other.err));
        QVERIFY2(other.out.contains(QStringLiteral("cli read")), qPrintable(other.out));
    }

    void outOfReachTheWorkIsKeptAndSyncSendsIt()
    {
        // The place from the user's options this time.
        kelvane::records::UserOptions options;
        options.records = url;
        QVERIFY(kelvane::records::writeUserOptions(
            options, nullptr, tmp->filePath(QStringLiteral("a/config/kelvane/kelvane.conf"))));
        QCOMPARE(cli({ QStringLiteral("cars"), QStringLiteral("add"), QStringLiteral("PO 1") }).exitCode, 0);
        Result status = cli({ QStringLiteral("records"), QStringLiteral("status") });
        QCOMPARE(status.exitCode, 0);
        QVERIFY2(status.out.startsWith(QStringLiteral("records: the workshop server fitter@")), qPrintable(status.out));
        QVERIFY(status.out.contains(QStringLiteral("reached: yes\nwaiting: 0\n")));

        QVERIFY(server.stop());
        Result added = cli({ QStringLiteral("cars"), QStringLiteral("add"), QStringLiteral("PO 2") });
        QVERIFY2(added.exitCode == 0, qPrintable(added.err));
        const Result cars = cli({ QStringLiteral("cars"), QStringLiteral("po") });
        QCOMPARE(cars.exitCode, 0);
        QCOMPARE(cars.out.count(QLatin1Char('\n')), 2);
        QVERIFY2(
            cars.err.contains(QStringLiteral("records: offline: the cars this laptop knows")), qPrintable(cars.err));
        status = cli({ QStringLiteral("records"), QStringLiteral("status") });
        QCOMPARE(status.exitCode, 4);
        QVERIFY2(status.out.contains(QStringLiteral("reached: no: ")), qPrintable(status.out));
        QVERIFY(status.out.contains(QStringLiteral("waiting: 1\n")));

        QVERIFY(server.start());
        const Result synced = cli({ QStringLiteral("records"), QStringLiteral("sync") });
        QVERIFY2(synced.exitCode == 0, qPrintable(synced.out + synced.err));
        QVERIFY(synced.out.contains(QStringLiteral("waiting: 0\n")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(2));
    }

    void aLaptopsFileIsCopiedOnce()
    {
        const QString file = tmp->filePath(QStringLiteral("own.sqlite"));
        for (const char *plate : { "LU 1", "LU 2", "LU 3" })
            QCOMPARE(cli({ QStringLiteral("--records"), file, QStringLiteral("cars"), QStringLiteral("add"),
                             QString::fromLatin1(plate) })
                         .exitCode,
                0);
        QCOMPARE(onServer({ QStringLiteral("cars"), QStringLiteral("add"), QStringLiteral("lu-3") }).exitCode, 0);
        const QStringList copy { QStringLiteral("--records"), file, QStringLiteral("records"), QStringLiteral("copy"),
            QStringLiteral("--to"), url };
        Result r = cli(copy);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("cars: 2 copied, 0 there already, 1 by plate\n")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("LU 3 is on the server already as another car")));
        r = cli(copy);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("cars: 0 copied, 2 there already, 1 by plate\n")), qPrintable(r.out));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(3));

        r = cli({ QStringLiteral("records"), QStringLiteral("copy"), QStringLiteral("--to"),
            QStringLiteral("postgresql://fitter:secret@office/workshop") });
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains(QStringLiteral("~/.pgpass")));
        QVERIFY(!r.err.contains(QStringLiteral("secret")));
        QCOMPARE(cli({ QStringLiteral("records"), QStringLiteral("copy") }).exitCode, 2);
    }

    void aNewerServerIsRefused()
    {
        QCOMPARE(onServer({ QStringLiteral("cars") }).exitCode, 0);
        QVERIFY(server.psql(db, QStringLiteral("UPDATE kelvane_schema SET version = version + 1")));
        const Result r = onServer({ QStringLiteral("cars"), QStringLiteral("add"), QStringLiteral("KR 1") });
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("newer version")), qPrintable(r.err));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TstCliServer)
#include "tst_cliserver.moc"
