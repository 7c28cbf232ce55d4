// Laptops as processes of their own (records_laptop), each with its own records file, on one
// server of the test's own: two writing visits and entries at once, two adding the same plate at
// once, one killed with entries in its outbox that the next start sends.

#include "PgServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using kelvane::test::PgServer;

namespace {

const QString Laptop = QStringLiteral(KELVANE_BIN_DIR "/records_laptop");

} // namespace

class TstRecordsLaptops : public QObject {
    Q_OBJECT

    PgServer server;
    QTemporaryDir tmp;
    int databases = 0;
    QString db;
    QString url;

    std::unique_ptr<QProcess> laptop(const QString &name, const QStringList &command, const QString &go = {})
    {
        auto p = std::make_unique<QProcess>();
        QStringList args { url, tmp.filePath(db + QLatin1Char('-') + name + QStringLiteral(".sqlite")) };
        if (!go.isEmpty())
            args << QStringLiteral("--go") << go;
        p->start(Laptop, args + command);
        return p;
    }

    static QString finished(QProcess &p)
    {
        if (!p.waitForFinished(60000))
            return QStringLiteral("did not finish");
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QStringLiteral("exit %1: %2 %3")
                .arg(p.exitCode())
                .arg(out, QString::fromUtf8(p.readAllStandardError()).trimmed());
        return out;
    }

    qint64 onServer(const QString &sql)
    {
        QString out;
        if (!server.psql(db, sql, &out))
            qWarning() << server.error();
        return out.trimmed().toLongLong();
    }

    // Lets the laptops waiting for it go at once.
    QString go()
    {
        const QString path = tmp.filePath(db + QStringLiteral("-go"));
        QFile::remove(path);
        return path;
    }
    void release(const QString &path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.error())); }

    void init()
    {
        if (!server.isRunning())
            QVERIFY2(server.start(), qPrintable(server.error()));
        db = QStringLiteral("l%1").arg(++databases);
        QVERIFY2(server.createDatabase(db), qPrintable(server.error()));
        url = server.url(db);
        // The first laptop makes the schema; the ones under test then start on it together.
        auto first = laptop(QStringLiteral("first"), { QStringLiteral("start") });
        QCOMPARE(finished(*first), QStringLiteral("waiting 0"));
    }

    void twoLaptopsWriteAtOnceAndEveryEntryArrivesOnce()
    {
        const QString gate = go();
        auto a = laptop(QStringLiteral("a"),
            { QStringLiteral("visits"), QStringLiteral("WX 1"), QStringLiteral("8"), QStringLiteral("25") }, gate);
        auto b = laptop(QStringLiteral("b"),
            { QStringLiteral("visits"), QStringLiteral("wx-1"), QStringLiteral("8"), QStringLiteral("25") }, gate);
        release(gate);
        QCOMPARE(finished(*a), QStringLiteral("entries 200 waiting 0"));
        QCOMPARE(finished(*b), QStringLiteral("entries 200 waiting 0"));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM entries")), qint64(400));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(DISTINCT id) FROM entries")), qint64(400));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM visits")), qint64(16));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(1));
        // Each visit holds its 25 entries, in the order they were made.
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM (SELECT visit_id FROM entries GROUP BY visit_id"
                                         " HAVING COUNT(*) = 25 AND MAX(seq) = 25) v")),
            qint64(16));
    }

    void twoLaptopsAddingOnePlateAtOnceEndWithOneCar()
    {
        for (int round = 0; round < 3; ++round) {
            const QString gate = go();
            const QString plate = QStringLiteral("KR %1").arg(round);
            auto a = laptop(QStringLiteral("a"), { QStringLiteral("addcar"), plate }, gate);
            auto b = laptop(QStringLiteral("b"), { QStringLiteral("addcar"), plate.toLower().replace(' ', '-') }, gate);
            release(gate);
            const QString carA = finished(*a);
            const QString carB = finished(*b);
            QVERIFY2(carA.startsWith(QStringLiteral("car ")), qPrintable(carA));
            QCOMPARE(carB, carA);
        }
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(3));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM visits WHERE car_id IS NOT NULL")), qint64(6));
    }

    void aKilledLaptopsOutboxIsSentAtItsNextStart()
    {
        QVERIFY(server.stop());
        auto a = laptop(QStringLiteral("a"), { QStringLiteral("offline"), QStringLiteral("25") });
        QVERIFY(a->waitForReadyRead(30000));
        QCOMPARE(QString::fromUtf8(a->readLine()).trimmed(), QStringLiteral("ready"));
        ::kill(static_cast<pid_t>(a->processId()), SIGKILL);
        QVERIFY(a->waitForFinished(10000));
        QVERIFY2(server.start(), qPrintable(server.error()));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM entries")), qint64(0));
        auto again = laptop(QStringLiteral("a"), { QStringLiteral("start") });
        QCOMPARE(finished(*again), QStringLiteral("waiting 0"));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM entries")), qint64(25));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(1));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM visits")), qint64(1));
    }
};

QTEST_GUILESS_MAIN(TstRecordsLaptops)
#include "tst_recordslaptops.moc"
