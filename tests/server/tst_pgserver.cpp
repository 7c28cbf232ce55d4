// The test's own PostgreSQL server: made, reached through QPSQL on its socket, stopped and started
// again with its data, and a missing installation named.

#include "PgServer.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using kelvane::test::PgServer;

class TestPgServer : public QObject {
    Q_OBJECT

    PgServer server;

    bool openAs(QSqlDatabase &db, const QString &name)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.socketDir());
        db.setUserName(QString::fromLatin1(PgServer::Role));
        db.setDatabaseName(QString::fromLatin1(PgServer::Database));
        return db.open();
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.error())); }

    void qpsqlReachesTheServerAndItsDataOutlivesARestart()
    {
        QVERIFY(server.url().startsWith(QStringLiteral("postgresql://fitter@/workshop?host=/")));
        {
            QSqlDatabase db;
            QVERIFY2(openAs(db, QStringLiteral("first")), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, v INTEGER)")),
                qPrintable(q.lastError().text()));
            q.prepare(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"));
            q.addBindValue(QStringLiteral("zażółć"));
            q.addBindValue(42);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

            // The server goes: the open connection's next statement fails.
            QVERIFY2(server.stop(), qPrintable(server.error()));
            QVERIFY(!server.isRunning());
            QVERIFY(!q.exec(QStringLiteral("SELECT v FROM t")));
            db.close();
            // Nothing listens on the socket.
            QVERIFY(!db.open());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("first"));

        QVERIFY2(server.start(), qPrintable(server.error()));
        {
            QSqlDatabase db;
            QVERIFY2(openAs(db, QStringLiteral("second")), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT id, v FROM t")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("zażółć"));
            QCOMPARE(q.value(1).toInt(), 42);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("second"));
        QString rows;
        QVERIFY2(server.psql(QStringLiteral("workshop"), QStringLiteral("SELECT count(*) FROM t"), &rows),
            qPrintable(server.error()));
        QCOMPARE(rows.trimmed(), QStringLiteral("1"));
    }

    void databasesAreMadeAndDropped()
    {
        QVERIFY2(server.createDatabase(QStringLiteral("other")), qPrintable(server.error()));
        QString owner;
        QVERIFY(server.psql(QStringLiteral("postgres"),
            QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = 'other'"), &owner));
        QCOMPARE(owner.trimmed(), QStringLiteral("fitter"));
        QVERIFY(!server.createDatabase(QStringLiteral("other")));
        QVERIFY(server.error().contains(QStringLiteral("already exists")));
        QVERIFY2(server.dropDatabase(QStringLiteral("other")), qPrintable(server.error()));
    }

    void missingBinariesNameThePackage()
    {
        // In a child of its own, so that this process's server is untouched.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVANE_PG_BIN"), QStringLiteral("/nonexistent/bin"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--missing") });
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAll());
        QCOMPARE(child.exitCode(), 3);
        QVERIFY2(out.contains(QStringLiteral("install the package postgresql")), qPrintable(out));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--missing") == 0) {
        // The child of missingBinariesNameThePackage: what start() says without the binaries.
        PgServer server;
        if (server.start())
            return 1;
        fputs(qPrintable(server.error()), stdout);
        return 3;
    }
    TestPgServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pgserver.moc"
