// Where the records are: a file's path, or a server's address in libpq's form, read as libpq reads
// it; an address with a password, without a database or with a setting the records do not pass on
// is refused with a reason.

#include "RecordsLocation.h"

#include <QtTest>

using namespace kelvane::records;

class TstRecordsLocation : public QObject {
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("options"); // the address's own settings, key=value;...

        QTest::newRow("host and port") << "postgresql://fitter@office:5433/workshop"
                                       << "office" << 5433 << "fitter"
                                       << "workshop" << QString();
        QTest::newRow("no port, no user") << "postgres://office.local/workshop"
                                          << "office.local" << 0 << QString() << "workshop" << QString();
        QTest::newRow("socket folder as a setting") << "postgresql://fitter@/workshop?host=/run/postgresql"
                                                    << "/run/postgresql" << 0 << "fitter"
                                                    << "workshop" << QString();
        QTest::newRow("socket folder percent-encoded") << "postgresql://fitter@%2Ftmp%2Fpg%20x/workshop"
                                                       << "/tmp/pg x" << 0 << "fitter"
                                                       << "workshop" << QString();
        QTest::newRow("IPv6 with port") << "postgresql://fitter@[fe80::1]:5432/workshop"
                                        << "fe80::1" << 5432 << "fitter"
                                        << "workshop" << QString();
        QTest::newRow("TLS settings pass")
            << "postgresql://fitter@office/workshop?sslmode=verify-full&sslrootcert=/etc/ca.pem"
            << "office" << 0 << "fitter"
            << "workshop"
            << "sslmode=verify-full;sslrootcert=/etc/ca.pem";
        QTest::newRow("odd names") << "postgresql://fit%40ter@office/warsztat%C5%82"
                                   << "office" << 0 << "fit@ter" << QString::fromUtf8("warsztatł") << QString();
    }

    void addresses()
    {
        QFETCH(QString, text);
        RecordsLocation where;
        QString error;
        QVERIFY(isServerAddress(text));
        QVERIFY2(parseRecordsLocation(text, &where, &error), qPrintable(error));
        QVERIFY(where.isServer());
        QTEST(where.host, "host");
        QTEST(where.port, "port");
        QTEST(where.user, "user");
        QTEST(where.database, "database");
        QStringList options;
        for (const auto &[key, value] : where.options)
            options << key + QLatin1Char('=') + value;
        QTEST(options.join(QLatin1Char(';')), "options");
        QCOMPARE(where.url, text);
    }

    void refusedAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("password in the user") << "postgresql://fitter:secret@office/workshop"
                                              << "~/.pgpass";
        QTest::newRow("password as a setting") << "postgresql://fitter@office/workshop?password=secret"
                                               << "~/.pgpass";
        QTest::newRow("no database") << "postgresql://fitter@office"
                                     << "names no database";
        QTest::newRow("bad port") << "postgresql://fitter@office:99999/workshop"
                                  << "not a number from 1 to 65535";
        QTest::newRow("several hosts") << "postgresql://a,b/workshop"
                                       << "several hosts";
        QTest::newRow("unknown setting") << "postgresql://office/workshop?options=-c%20x"
                                         << "not one the records pass";
        QTest::newRow("bad sslmode") << "postgresql://office/workshop?sslmode=always"
                                     << "sslmode is one of";
    }

    void refusedAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        RecordsLocation where;
        QString error;
        QVERIFY(!parseRecordsLocation(text, &where, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // The password is never repeated back.
        QVERIFY(!error.contains(QStringLiteral("secret")));
    }

    void filesAreFiles()
    {
        RecordsLocation where;
        QString error;
        QVERIFY(parseRecordsLocation(QStringLiteral("/home/fitter/records.sqlite"), &where, &error));
        QVERIFY(!where.isServer());
        QCOMPARE(where.file, QStringLiteral("/home/fitter/records.sqlite"));
        QVERIFY(!parseRecordsLocation(QStringLiteral("  "), &where, &error));
    }

    void connectOptionsKeepTheAddressesOwn()
    {
        RecordsLocation where;
        QString error;
        QVERIFY(parseRecordsLocation(
            QStringLiteral("postgresql://f@h/d?connect_timeout=9&sslmode=require"), &where, &error));
        const QString options = where.connectOptions();
        QVERIFY2(options.contains(QStringLiteral("connect_timeout='9'")), qPrintable(options));
        QVERIFY(!options.contains(QStringLiteral("connect_timeout='3'")));
        QVERIFY(options.contains(QStringLiteral("sslmode='require'")));
        QVERIFY(options.contains(QStringLiteral("application_name='kelvane'")));
        QCOMPARE(where.describe(), QStringLiteral("the workshop server f@h/d"));
    }
};

QTEST_GUILESS_MAIN(TstRecordsLocation)
#include "tst_recordslocation.moc"
