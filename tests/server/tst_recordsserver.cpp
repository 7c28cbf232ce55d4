// The car records on a workshop's PostgreSQL server (the test's own), each laptop with a records
// file of its own: shared cars and visits, the schema made by the first laptop, a newer one refused,
// details saved over another laptop's refused, a server that goes away in the middle of a visit,
// outbox lines sent twice, the same plate added twice, a laptop's records copied into the server.

#include "CarRecords.h"
#include "PgServer.h"
#include "RecordsSync.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::records;
using kelvane::test::PgServer;

namespace {

JournalEntry change(int n)
{
    JournalEntry e;
    e.time = QDateTime::currentDateTimeUtc().addMSecs(n);
    e.action = QStringLiteral("setting %1").arg(n);
    e.hardwareRevision = 2;
    e.softwareRevision = 3;
    e.bytes = { { 100 + n % 50, std::uint8_t(n), std::uint8_t(n + 1) } };
    e.frames = { { JournalFrame::Type::Byte, 100 + n % 50, std::uint16_t(n + 1), ControllerCommand::ModeGas, true } };
    return e;
}

ImageBytes imageOf(int seed)
{
    ImageBytes image {};
    for (int i = 0; i < ImageSize; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + seed);
    return image;
}

CarDetails details(const QString &plate, const QString &make = QStringLiteral("Skoda"))
{
    CarDetails c;
    c.plate = plate;
    c.make = make;
    c.model = QStringLiteral("Octavia");
    c.customerName = QStringLiteral("Jan Kowalski");
    c.customerPhone = QStringLiteral("601 000 000");
    return c;
}

} // namespace

class TstRecordsServer : public QObject {
    Q_OBJECT

    PgServer server;
    QTemporaryDir tmp;
    int databases = 0;
    QString db; // this case's database
    QString url; // and its address

    std::unique_ptr<CarRecords> laptop(const QString &name)
    {
        auto r = std::make_unique<CarRecords>();
        if (!r->open(url, tmp.filePath(db + QLatin1Char('-') + name + QStringLiteral(".sqlite"))))
            qWarning() << "open:" << r->lastError();
        return r;
    }

    // One number the server's database gives.
    qint64 onServer(const QString &sql)
    {
        QString out;
        if (!server.psql(db, sql, &out))
            qWarning() << server.error();
        return out.trimmed().toLongLong();
    }

    bool restart()
    {
        if (!server.isRunning())
            return server.start();
        return true;
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.error())); }

    void init()
    {
        QVERIFY2(restart(), qPrintable(server.error()));
        db = QStringLiteral("w%1").arg(++databases);
        QVERIFY2(server.createDatabase(db), qPrintable(server.error()));
        url = server.url(db);
    }

    void twoLaptopsShareCarsAndVisits()
    {
        auto a = laptop(QStringLiteral("a"));
        QVERIFY(a->isOpen());
        // The first laptop on the empty database made the schema.
        QCOMPARE(onServer(QStringLiteral("SELECT version FROM kelvane_schema")), qint64(SchemaVersion));
        const CarResult added = a->addCar(details(QStringLiteral("WX 12345")));
        QVERIFY2(added.ok(), qPrintable(added.message));
        VisitStart start;
        start.carId = added.car.id;
        start.source = QStringLiteral("window");
        start.hardwareRevision = 2;
        start.softwareRevision = 3;
        start.found = imageOf(1);
        const QString visit = a->beginVisit(start);
        QVERIFY2(!visit.isEmpty(), qPrintable(a->lastError()));
        for (int n = 0; n < 5; ++n)
            QVERIFY(a->appendEntry(visit, change(n)));
        const ImageBytes left = imageOf(2);
        QVERIFY(a->endVisit(visit, {}, &left));
        const RecordsStatus sa = a->sync();
        QVERIFY2(sa.reached, qPrintable(sa.problem));
        QCOMPARE(sa.waiting, 0);
        QCOMPARE(sa.line(), QStringLiteral("records: up to date"));

        auto b = laptop(QStringLiteral("b"));
        const std::vector<CarDetails> found = b->searchCars(QStringLiteral("wx12"));
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found.front().id, added.car.id);
        const std::vector<VisitRecord> timeline = b->timeline(added.car.id);
        QCOMPARE(timeline.size(), std::size_t(1));
        QCOMPARE(timeline.front().visit.id, visit);
        QCOMPARE(timeline.front().entries.size(), std::size_t(5));
        QCOMPARE(timeline.front().entries.front().action, QStringLiteral("setting 4"));
        QCOMPARE(b->image(timeline.front().visit.leftHash), std::optional<ImageBytes>(left));
        // The car is recognised on the other laptop by the image the first one left.
        const Recognition r = b->recognise(left, 2, 3, timeBasesFor(0));
        QCOMPARE(int(r.kind), int(MatchKind::Same));
        QCOMPARE(r.car.id, added.car.id);

        // A visit of the second laptop is in the first one's timeline.
        start.found = left;
        const QString second = b->beginVisit(start);
        QVERIFY(b->appendEntry(second, change(9)));
        QCOMPARE(b->sync().waiting, 0);
        QCOMPARE(a->timeline(added.car.id).size(), std::size_t(2));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM entries")), qint64(6));
    }

    void aServerOfANewerSchemaOrOfOtherTablesIsRefused()
    {
        {
            auto a = laptop(QStringLiteral("a"));
            QVERIFY(a->isOpen());
        }
        QVERIFY(server.psql(db, QStringLiteral("UPDATE kelvane_schema SET version = %1").arg(SchemaVersion + 1)));
        CarRecords b;
        QVERIFY(!b.open(url, tmp.filePath(db + QStringLiteral("-b.sqlite"))));
        QVERIFY2(b.lastError().contains(QStringLiteral("newer version")), qPrintable(b.lastError()));
        QVERIFY(!b.isOpen());
        CarRecords direct;
        QVERIFY(!direct.openServer(url));
        QVERIFY2(direct.lastError().contains(QStringLiteral("newer version")), qPrintable(direct.lastError()));
        QCOMPARE(onServer(QStringLiteral("SELECT version FROM kelvane_schema")), qint64(SchemaVersion + 1));

        // A database that holds something else is no workshop's records either.
        const QString other = db + QStringLiteral("other");
        QVERIFY(server.createDatabase(other));
        QVERIFY(server.psql(other, QStringLiteral("CREATE TABLE invoices (n INTEGER)")));
        CarRecords c;
        QVERIFY(!c.open(server.url(other), tmp.filePath(db + QStringLiteral("-c.sqlite"))));
        QVERIFY2(c.lastError().contains(QStringLiteral("other tables")), qPrintable(c.lastError()));
    }

    void detailsSavedOverAnotherLaptopsAreRefused()
    {
        auto a = laptop(QStringLiteral("a"));
        auto b = laptop(QStringLiteral("b"));
        const CarDetails car = a->addCar(details(QStringLiteral("KR 1"))).car;
        std::optional<CarDetails> onA = a->carById(car.id);
        std::optional<CarDetails> onB = b->carById(car.id);
        QVERIFY(onA && onB);
        onA->model = QStringLiteral("Superb");
        QVERIFY(a->saveCar(*onA).ok());
        onB->engine = QStringLiteral("1.6 MPI");
        const CarResult refused = b->saveCar(*onB);
        QCOMPARE(int(refused.status), int(CarStatus::ChangedElsewhere));
        QCOMPARE(refused.message, QStringLiteral("changed on another laptop"));
        QCOMPARE(refused.car.model, QStringLiteral("Superb"));
        QCOMPARE(refused.car.engine, QString());
        // Saved again over the new values, it goes through.
        CarDetails again = refused.car;
        again.engine = QStringLiteral("1.6 MPI");
        QVERIFY(b->saveCar(again).ok());
        const std::optional<CarDetails> now = a->carById(car.id);
        QCOMPARE(now->model, QStringLiteral("Superb"));
        QCOMPARE(now->engine, QStringLiteral("1.6 MPI"));
    }

    void aServerGoneInTheMiddleOfAVisitLosesNothing()
    {
        auto a = laptop(QStringLiteral("a"));
        const CarDetails car = a->addCar(details(QStringLiteral("PO 777"))).car;
        VisitStart start;
        start.carId = car.id;
        start.found = imageOf(3);
        const QString visit = a->beginVisit(start);
        for (int n = 0; n < 3; ++n)
            QVERIFY(a->appendEntry(visit, change(n)));
        QCOMPARE(a->sync().waiting, 0);

        QVERIFY2(server.stop(), qPrintable(server.error()));
        // Work goes on: the entries are kept on the laptop and wait.
        for (int n = 3; n < 10; ++n)
            QVERIFY2(a->appendEntry(visit, change(n)), qPrintable(a->lastError()));
        const ImageBytes left = imageOf(4);
        QVERIFY(a->endVisit(visit, {}, &left));
        CarDetails offline = details(QStringLiteral("PO 888"));
        QVERIFY(a->addCar(offline).ok());
        const RecordsStatus out = a->sync();
        QVERIFY(!out.reached);
        QVERIFY(out.waiting >= 10);
        QCOMPARE(out.line(), QStringLiteral("records: offline, %1 waiting").arg(out.waiting));
        QVERIFY(!out.problem.isEmpty());
        // Searching finds the cars this laptop knows, and its visit as it is now.
        QCOMPARE(a->searchCars(QStringLiteral("po")).size(), std::size_t(2));
        QCOMPARE(a->timeline(car.id).front().entries.size(), std::size_t(10));

        QVERIFY2(server.start(), qPrintable(server.error()));
        const RecordsStatus back = a->sync();
        QVERIFY2(back.reached, qPrintable(back.problem));
        QCOMPARE(back.waiting, 0);
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM entries")), qint64(10));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(DISTINCT action) FROM entries")), qint64(10));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(2));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM visits WHERE ended_at IS NOT NULL")), qint64(1));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM car_latest")), qint64(1));
        auto b = laptop(QStringLiteral("b"));
        const std::vector<VisitRecord> seen = b->timeline(car.id);
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen.front().entries.size(), std::size_t(10));
        QCOMPARE(seen.front().visit.leftHash, imageHash(left));
    }

    void outboxLinesSentTwiceChangeNothing()
    {
        auto a = laptop(QStringLiteral("a"));
        const CarDetails car = a->addCar(details(QStringLiteral("GD 5"))).car;
        QVERIFY(server.stop());
        VisitStart start;
        start.carId = car.id;
        start.found = imageOf(5);
        const QString visit = a->beginVisit(start);
        for (int n = 0; n < 4; ++n)
            QVERIFY(a->appendEntry(visit, change(n)));
        CarDetails edited = *a->carById(car.id);
        edited.notes = QStringLiteral("LPG tank 60 l");
        QVERIFY(a->saveCar(edited).ok());
        // The lines as they wait, kept to be put back as if the laptop had died between the server's
        // commit and their removal.
        QSqlDatabase local = QSqlDatabase::database(a->connectionName());
        QSqlQuery q(local);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE kept AS SELECT * FROM sync_outbox")));
        QVERIFY(server.start());
        QCOMPARE(a->sync().waiting, 0);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO sync_outbox SELECT * FROM kept")));
        QVERIFY(a->status().waiting > 0);
        const RecordsStatus again = a->sync();
        QCOMPARE(again.waiting, 0);
        QVERIFY2(again.notices.isEmpty(), qPrintable(again.notices.join(QLatin1Char('\n'))));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM entries")), qint64(4));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM visits")), qint64(1));
        QString notes;
        QVERIFY(server.psql(db, QStringLiteral("SELECT notes || '/' || version FROM cars"), &notes));
        QCOMPARE(notes.trimmed(), QStringLiteral("LPG tank 60 l/2"));
    }

    void detailsSavedOutOfReachOverAnotherLaptopsAreKeptAndTold()
    {
        auto a = laptop(QStringLiteral("a"));
        auto b = laptop(QStringLiteral("b"));
        const CarDetails car = a->addCar(details(QStringLiteral("WA 100"))).car;
        QCOMPARE(b->sync().reached, true); // b takes the server's cars
        QVERIFY(server.stop());
        b->sync();
        CarDetails onB = *b->carById(car.id); // known to b out of reach
        onB.model = QStringLiteral("Fabia");
        QVERIFY2(b->saveCar(onB).ok(), qPrintable(b->lastError()));
        QVERIFY(server.start());
        a->sync();
        CarDetails onA = *a->carById(car.id);
        onA.model = QStringLiteral("Kodiaq");
        QVERIFY(a->saveCar(onA).ok());
        const RecordsStatus s = b->sync();
        QCOMPARE(s.waiting, 0);
        QVERIFY2(s.notices.join(QLatin1Char('\n')).contains(QStringLiteral("changed on another laptop")),
            qPrintable(s.notices.join(QLatin1Char('\n'))));
        // Nothing was overwritten: the server keeps a's details, b took them, b's are kept aside.
        QCOMPARE(b->carById(car.id)->model, QStringLiteral("Kodiaq"));
        QSqlQuery q(QSqlDatabase::database(b->connectionName()));
        QVERIFY(q.exec(QStringLiteral("SELECT details FROM sync_conflicts")) && q.next());
        QVERIFY(q.value(0).toString().contains(QStringLiteral("Fabia")));
        QString model;
        QVERIFY(server.psql(db, QStringLiteral("SELECT model FROM cars"), &model));
        QCOMPARE(model.trimmed(), QStringLiteral("Kodiaq"));
    }

    void aPlateAddedOutOfReachThatAnotherLaptopAddedIsOneCar()
    {
        auto a = laptop(QStringLiteral("a"));
        auto b = laptop(QStringLiteral("b"));
        QVERIFY(server.stop());
        b->sync();
        const CarDetails mine = b->addCar(details(QStringLiteral("wx-555"), QStringLiteral("VW"))).car;
        VisitStart start;
        start.carId = mine.id;
        start.found = imageOf(6);
        const QString visit = b->beginVisit(start);
        QVERIFY(b->appendEntry(visit, change(1)));
        QVERIFY(server.start());
        a->sync();
        const CarDetails theirs = a->addCar(details(QStringLiteral("WX 555"))).car;
        QVERIFY(!theirs.id.isEmpty());
        const RecordsStatus s = b->sync();
        QCOMPARE(s.waiting, 0);
        QVERIFY2(s.notices.join(QLatin1Char('\n')).contains(QStringLiteral("added on another laptop")),
            qPrintable(s.notices.join(QLatin1Char('\n'))));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(1));
        // b's visit went to the car a added; b finds it by its own id too.
        QCOMPARE(a->timeline(theirs.id).size(), std::size_t(1));
        QCOMPARE(b->carById(mine.id)->id, theirs.id);
        QCOMPARE(b->searchCars(QStringLiteral("wx555")).size(), std::size_t(1));
        QCOMPARE(b->timeline(mine.id).size(), std::size_t(1));
    }

    void aLaptopsFileIsCopiedIntoTheServerOnce()
    {
        // A laptop's records of its own, the way they were before the workshop had a server.
        CarRecords file;
        QVERIFY(file.open(tmp.filePath(db + QStringLiteral("-own.sqlite"))));
        QStringList ids;
        for (int c = 0; c < 5; ++c) {
            const CarDetails car = file.addCar(details(QStringLiteral("LU %1").arg(c))).car;
            ids << car.id;
            for (int v = 0; v < 3; ++v) {
                VisitStart start;
                start.carId = car.id;
                start.found = imageOf(c * 10 + v);
                const QString visit = file.beginVisit(start);
                for (int n = 0; n < 2; ++n)
                    file.appendEntry(visit, change(n));
                file.addEvent(visit, { {}, {}, EventKind::FaultsRead, {}, { QStringLiteral("12") }, 1, {} });
            }
        }
        file.addReport(file.timeline(ids[0]).front().visit.id, QStringLiteral("r.pdf"), QByteArray("%PDF-1.4 x"));
        // Another laptop put one of the plates there already.
        auto a = laptop(QStringLiteral("a"));
        const CarDetails there = a->addCar(details(QStringLiteral("lu-3"))).car;

        CarRecords target;
        QVERIFY2(target.openServer(url), qPrintable(target.lastError()));
        QSqlDatabase from = QSqlDatabase::database(file.connectionName());
        QSqlDatabase to = QSqlDatabase::database(target.connectionName());
        const sync::CopyResult first = sync::copyAll(from, to);
        QVERIFY2(first.ok, qPrintable(first.error));
        QCOMPARE(first.tables.at(QStringLiteral("cars")).added, 4);
        QCOMPARE(first.carsMatchedByPlate, 1);
        QCOMPARE(first.tables.at(QStringLiteral("visits")).added, 15);
        QCOMPARE(first.tables.at(QStringLiteral("entries")).added, 30);
        QCOMPARE(first.tables.at(QStringLiteral("events")).added, 15);
        QCOMPARE(first.tables.at(QStringLiteral("reports")).added, 1);
        const sync::CopyResult second = sync::copyAll(from, to);
        QVERIFY2(second.ok, qPrintable(second.error));
        QCOMPARE(second.tables.at(QStringLiteral("visits")).added, 0);
        QCOMPARE(second.tables.at(QStringLiteral("entries")).added, 0);
        QCOMPARE(second.tables.at(QStringLiteral("entries")).present, 30);
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM cars")), qint64(5));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM entries")), qint64(30));
        QCOMPARE(onServer(QStringLiteral("SELECT COUNT(*) FROM car_latest")), qint64(5));
        // The copied plate's visits went to the car that was there.
        QCOMPARE(a->timeline(there.id).size(), std::size_t(3));
        QCOMPARE(a->timeline(ids[1]).size(), std::size_t(3));
    }
};

QTEST_GUILESS_MAIN(TstRecordsServer)
#include "tst_recordsserver.moc"
