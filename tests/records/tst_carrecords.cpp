// The car records on a SQLite file of their own: plates and VINs, cars and their details, search,
// visits with their entries, events and reports, recognition of a car by its image, migrations,
// imports of older files, a writer killed in the middle.
#include "CarRecords.h"
#include "ChangeJournal.h"
#include "JournalFile.h"
#include "ParameterFile.h"
#include "RecordsSchema.h"
#include "ReportContent.h"
#include "Simulator.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvane;
using namespace kelvane::records;

namespace {

// KELVANE_BIN_DIR is defined at build time; the killed-writer test starts records_writer from this
// directory.
const QString BinDir = QStringLiteral(KELVANE_BIN_DIR);

// The starting image the tests build visits and recognition on, taken from the simulator.
ImageBytes factory()
{
    return sim::factoryImage(57600);
}

// A settings change of one byte, made at `time`, with the controller's revisions 2 and 3.
JournalEntry change(const QDateTime &time, const QString &action, int offset, std::uint8_t before, std::uint8_t after)
{
    JournalEntry e;
    e.time = time;
    e.action = action;
    e.hardwareRevision = 2;
    e.softwareRevision = 3;
    // The entry records a single byte at offset going from before to after.
    e.bytes = { { offset, before, after } };
    // It is sent as one Byte frame that writes after to the same offset.
    e.frames = { { JournalFrame::Type::Byte, offset, after, ControllerCommand::ModeGas, true } };
    return e;
}

// Returns an empty array when the file cannot be opened, so callers check the first hash is
// non-empty before comparing two.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // SHA-256 of the whole file, used to prove a refused open left the bytes untouched.
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Keeps the order searchCars returned, so comparisons check ranking as well as membership.
QStringList plates(const std::vector<CarDetails> &cars)
{
    QStringList out;
    for (const CarDetails &c : cars)
        out << c.plate;
    return out;
}

} // namespace

// Each test gets a fresh temporary directory and a CarRecords opened on a file inside it, so no
// test sees another's cars.
class TstCarRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Recreated in init and destroyed in cleanup, before its directory is removed.
    std::unique_ptr<CarRecords> records;

    // The data/kelvane folders do not exist in a fresh temporary directory, so the open in init
    // also depends on creating them.
    QString path() const { return tmp->filePath(QStringLiteral("data/kelvane/records.sqlite")); }

    // Adds a car and returns what the store gave back. On failure it only logs the message, so
    // callers that need the car check its id.
    CarDetails car(const QString &plate, const QString &make = {}, const QString &model = {})
    {
        CarDetails c;
        c.plate = plate;
        c.make = make;
        c.model = model;
        const CarResult r = records->addCar(c);
        if (!r.ok())
            qWarning() << r.message;
        return r.car;
    }

    // Runs a raw statement on the records' own connection; errors are not raised, so callers check
    // isActive() or next().
    QSqlQuery sql(const QString &statement)
    {
        QSqlQuery q(QSqlDatabase::database(records->connectionName()));
        q.exec(statement);
        return q;
    }

private slots:
    // Fails the test at once if the new records file cannot be opened, showing lastError().
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        records = std::make_unique<CarRecords>();
        QVERIFY2(records->open(path()), qPrintable(records->lastError()));
    }
    // Resetting records first closes the database before the temporary directory holding it is
    // deleted.
    void cleanup()
    {
        records.reset();
        tmp.reset();
    }

    // The same text is judged as a plate and as a VIN; an empty problem string means accepted. A
    // plate drops spaces, dashes, dots, slashes and tabs and is upper-cased, also beyond ASCII.
    void platesAndVins_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plate"); // normalised
        QTest::addColumn<QString>("plateWhy");
        QTest::addColumn<QString>("vinWhy");
        QTest::newRow("dash") << "wx-12345"
                              << "WX12345" << QString() << "a VIN has 17 characters";
        QTest::newRow("space") << "WX 12345"
                               << "WX12345" << QString() << "a VIN has 17 characters";
        QTest::newRow("dots and slashes") << " w.x/1 2\t345 "
                                          << "WX12345" << QString() << "a VIN has letters and digits only";
        QTest::newRow("umlaut") << "mü-ab 12"
                                << "MÜAB12" << QString() << "a VIN has letters and digits only";
        // Text that normalises to nothing is refused as a plate, while vinProblem reports nothing
        // for it.
        QTest::newRow("nothing") << " - " << QString() << "enter the registration plate" << QString();
        // 17 letters are too long for a plate and contain I, O and Q, which a VIN may not hold.
        QTest::newRow("too long") << "ABCDEFGHIJKLMNOPQ"
                                  << "ABCDEFGHIJKLMNOPQ"
                                  << "the plate is too long"
                                  << "a VIN has no I, O or Q";
        QTest::newRow("valid VIN") << "1m8gdm9a-xkp042788"
                                   << "1M8GDM9AXKP042788"
                                   << "the plate is too long" << QString();
        QTest::newRow("VIN with O") << "WVWZZZ1KZ6O012345"
                                    << "WVWZZZ1KZ6O012345"
                                    << "the plate is too long"
                                    << "a VIN has no I, O or Q";
        // A 16-character text passes as a plate but not as a VIN; the 17- and 18-character rows
        // fail as plates.
        QTest::newRow("VIN 16 long") << "WVWZZZ1KZ6W01234"
                                     << "WVWZZZ1KZ6W01234" << QString() << "a VIN has 17 characters";
        QTest::newRow("VIN 18 long") << "WVWZZZ1KZ6W0123456"
                                     << "WVWZZZ1KZ6W0123456"
                                     << "the plate is too long"
                                     << "a VIN has 17 characters";
    }
    // All three functions are free functions taking the raw text, so the rows need no records
    // file.
    void platesAndVins()
    {
        QFETCH(QString, text);
        QFETCH(QString, plate);
        QFETCH(QString, plateWhy);
        QFETCH(QString, vinWhy);
        QCOMPARE(normalisePlate(text), plate);
        QCOMPARE(plateProblem(text), plateWhy);
        QCOMPARE(vinProblem(text), vinWhy);
    }

    // One car per plate whatever its spelling; a bad VIN refused; a save from details read before
    // another program's save is refused and shows that program's values; forgetting the customer
    // keeps the car and its visits.
    void carsAreOnePerPlateAndSavedWithoutOverwriting()
    {
        CarDetails c;
        c.plate = QStringLiteral("WX 12345");
        c.vin = QStringLiteral("tmbjj7ne-8g0123456");
        c.make = QStringLiteral("Skoda");
        c.model = QStringLiteral("Octavia");
        c.engine = QStringLiteral("1.6 MPI");
        c.customerName = QStringLiteral("Jan Nowak");
        c.customerPhone = QStringLiteral("+48 600 100 200");
        // The VIN is normalised like a plate: the dash is dropped and letters are upper-cased. A
        // new car starts at version 1.
        const CarResult added = records->addCar(c);
        QVERIFY2(added.ok(), qPrintable(added.message));
        QCOMPARE(added.car.vin, QString("TMBJJ7NE8G0123456"));
        QCOMPARE(added.car.version, qint64(1));
        // The title joins the plate as typed with the make, the model and the engine.
        QCOMPARE(added.car.title(), QString("WX 12345, Skoda Octavia 1.6 MPI"));

        c.plate = QStringLiteral("wx-12345");
        // The same plate in another spelling is refused as PlateTaken. The result carries the
        // existing car, and the message shows its plate as first typed.
        CarResult r = records->addCar(c);
        QCOMPARE(int(r.status), int(CarStatus::PlateTaken));
        QCOMPARE(r.car.id, added.car.id);
        QVERIFY2(r.message.contains("WX 12345"), qPrintable(r.message));
        c.plate = QStringLiteral("PO 1");
        c.vin = QStringLiteral("WVWZZZ1KZ6O012345");
        // A VIN containing O is refused as BadVin, and neither refusal adds a car.
        QCOMPARE(int(records->addCar(c).status), int(CarStatus::BadVin));
        QCOMPARE(records->carCount(), 1);
        // Lookup by plate also normalises, so a lower-case, unspaced spelling finds the car.
        QCOMPARE(records->carByPlate(QStringLiteral("wx12345"))->id, added.car.id);

        // Another laptop (another connection to the same file) saves first.
        CarRecords other;
        QVERIFY(other.open(path()));
        CarDetails theirs = *other.carByPlate(QStringLiteral("WX 12345"));
        theirs.customerPhone = QStringLiteral("+48 600 999 999");
        QVERIFY(other.saveCar(theirs).ok());
        CarDetails mine = added.car;
        mine.notes = QStringLiteral("gas kit replaced");
        // This save still carries version 1, so it is refused as ChangedElsewhere. The result
        // holds the stored row with the other save's phone, and the notes are not written.
        r = records->saveCar(mine);
        QCOMPARE(int(r.status), int(CarStatus::ChangedElsewhere));
        QCOMPARE(r.message, QString("changed on another laptop"));
        QCOMPARE(r.car.customerPhone, QString("+48 600 999 999"));
        QVERIFY(records->carById(added.car.id)->notes.isEmpty());
        mine = r.car;
        mine.notes = QStringLiteral("gas kit replaced");
        // Retrying from the returned car (version 2) succeeds and raises the version to 3.
        r = records->saveCar(mine);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.car.version, qint64(3));

        // A plate of another car is refused on a save too.
        const CarDetails second = car(QStringLiteral("KR 7000"));
        CarDetails renamed = second;
        renamed.plate = QStringLiteral("wx 12 345");
        // "wx 12 345" normalises to the first car's plate, so renaming the second car to it is
        // refused.
        QCOMPARE(int(records->saveCar(renamed).status), int(CarStatus::PlateTaken));

        VisitStart start;
        start.carId = added.car.id;
        start.found = factory();
        // The visit gives the car history that forgetting the customer must keep.
        QVERIFY(!records->beginVisit(start).isEmpty());
        r = records->forgetCustomer(added.car.id);
        QVERIFY(r.ok());
        QVERIFY(r.car.customerName.isEmpty() && r.car.customerPhone.isEmpty());
        QCOMPARE(r.car.notes, QString("gas kit replaced"));
        // The customer's name and phone are cleared, but the notes and the one visit stay, and a
        // search by the old name no longer finds the car.
        QCOMPARE(int(records->timeline(added.car.id).size()), 1);
        QVERIFY(records->searchCars(QStringLiteral("nowak")).empty());
    }

    // Results put plates starting with the text first, then other matches. An empty text lists
    // every car in plate order.
    void searchAsYouType()
    {
        CarDetails a;
        a.plate = QStringLiteral("WX 12345");
        a.make = QStringLiteral("Skoda");
        a.model = QStringLiteral("Octavia");
        a.customerName = QStringLiteral("Jan Nowak");
        QVERIFY(records->addCar(a).ok());
        CarDetails b;
        b.plate = QStringLiteral("KR 5WX12");
        b.make = QStringLiteral("Volkswagen");
        b.model = QStringLiteral("Golf");
        b.vin = QStringLiteral("WVWZZZ1KZ6W012345");
        b.customerName = QStringLiteral("Zofia Żółć");
        QVERIFY(records->addCar(b).ok());
        // A plate containing %, which LIKE treats as a wildcard, is used to prove search text
        // matches only itself.
        car(QStringLiteral("GD 100%"), QStringLiteral("Fiat"));
        const struct {
            const char *text;
            QStringList plates;
        } rows[] = {
            { "wx", { "WX 12345", "KR 5WX12" } }, // the plate that begins with it first
            { "wx-1", { "WX 12345", "KR 5WX12" } }, // any spelling of the plate
            { "wx 123", { "WX 12345" } },
            { "octav", { "WX 12345" } },
            { "NOWAK", { "WX 12345" } },
            { "wvwzzz", { "KR 5WX12" } },
            { "ŻÓŁĆ", { "KR 5WX12" } },
            { "100%", { "GD 100%" } }, // LIKE's own characters are only themselves
            { "_", {} },
            { "ford", {} },
            { "", { "GD 100%", "KR 5WX12", "WX 12345" } },
        };
        for (const auto &row : rows)
            QVERIFY2(plates(records->searchCars(QString::fromUtf8(row.text))) == row.plates, row.text);
        // The second argument caps the number of results, here 2 of 3.
        QCOMPARE(int(records->searchCars(QString(), 2).size()), 2);
    }

    // Text that looks like SQL and text beyond ASCII are kept as they are, and nothing else happens.
    void oddTextRoundTrips()
    {
        // Quotes, semicolons and SQL words in every text column must be stored as data; the final
        // car count shows the tables are intact.
        CarDetails c;
        c.plate = QStringLiteral("x'); DROP TABLE cars;--");
        c.customerName = QStringLiteral("Zażółć \"gęślą\" jaźń; DELETE FROM visits");
        c.notes = QStringLiteral("line 1\nline 2 ' \\ % _ 😀");
        const CarResult r = records->addCar(c);
        QVERIFY2(r.ok(), qPrintable(r.message));
        const CarDetails back = *records->carByPlate(c.plate);
        QCOMPARE(back.plate, c.plate.toUpper()); // shown in capitals, as plates are
        QCOMPARE(back.customerName, c.customerName);
        QCOMPARE(back.notes, c.notes);
        // Normalising drops the punctuation and spaces, leaving the letters only.
        QCOMPARE(normalisePlate(back.plate), QString("XDROPTABLECARS"));
        // A search matches words inside the stored plate, and upper-case Polish letters find the
        // lower-case name.
        QCOMPARE(plates(records->searchCars(QStringLiteral("drop table"))), QStringList { back.plate });
        QCOMPARE(plates(records->searchCars(QStringLiteral("GĘŚLĄ"))), QStringList { back.plate });
        VisitStart start;
        start.carId = r.car.id;
        start.source = QStringLiteral("'; DROP TABLE entries;--");
        const QString visit = records->beginVisit(start);
        QVERIFY(records->appendEntry(visit, change(QDateTime::currentDateTimeUtc(), c.notes, 125, 1, 2)));
        // The visit's source and the entry's action come back unchanged too.
        QCOMPARE(records->visitRecord(visit)->entries.front().action, c.notes);
        QCOMPARE(records->visit(visit)->source, start.source);
        QCOMPARE(records->carCount(), 1);
    }

    // An entry is kept as its bytes and frames, to the last detail.
    void entriesAreKeptExactly()
    {
        // A visit begun from default VisitStart values, with no car, still gets an id.
        const QString visit = records->beginVisit({});
        QVERIFY(!visit.isEmpty());
        // Offset 767 is the image's last byte. Adding an unchanged byte at offset 0 checks that
        // every recorded byte is kept, not only those that differ.
        JournalEntry e = change(QDateTime(QDate(2026, 5, 12), QTime(9, 30, 1, 123), Qt::UTC), "main map", 767, 0, 255);
        e.kind = EntryKind::WholeImage;
        e.state = EntryState::Interrupted;
        e.bytes.push_back({ 0, 0xAA, 0xAA });
        e.frames = {
            { JournalFrame::Type::Word, 383, 0xBEEF, ControllerCommand::ModeGas, true },
            { JournalFrame::Type::Byte, 767, 255, ControllerCommand::ModeGas, false },
            { JournalFrame::Type::Command, 0, 0x1234, ControllerCommand::CommitImage, true },
            { JournalFrame::Type::Command, 0, 0, ControllerCommand::EraseErrors, false },
        };
        // The event is one millisecond later, has no frame-less bytes and marks its before-state
        // unknown.
        JournalEntry event;
        event.time = e.time.addMSecs(1);
        event.action = QStringLiteral("erase errors");
        event.kind = EntryKind::Event;
        event.beforeKnown = false;
        event.frames = { { JournalFrame::Type::Command, 0, 7, ControllerCommand::ObdErase, true } };
        QVERIFY(records->appendEntry(visit, e));
        QVERIFY(records->appendEntry(visit, event));
        const std::vector<JournalEntry> back = records->visitRecord(visit)->entries;
        QCOMPARE(int(back.size()), 2);
        // Entries come back newest first, so the event is at index 0; frames are compared
        // separately from sameEntry.
        QVERIFY(sameEntry(back[0], event) && back[0].frames == event.frames && !back[0].beforeKnown);
        QVERIFY(sameEntry(back[1], e) && back[1].frames == e.frames);
        QCOMPARE(int(back[1].state), int(EntryState::Interrupted));
        QCOMPARE(int(back[1].kind), int(EntryKind::WholeImage));
        QCOMPARE(int(back[1].hardwareRevision), 2);
        // Only bytes and frames are stored; the word descriptions in changes are empty until
        // describeVisitEntries fills them.
        QVERIFY(back[1].changes.empty()); // never kept as words
    }

    void aFreshDatabaseIsOfTheLatestVersion()
    {
        // A new file is created directly at SchemaVersion.
        QCOMPARE(records->schemaVersion(), SchemaVersion);
        QSqlQuery q = sql(QStringLiteral("PRAGMA journal_mode"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("wal"));
        q = sql(QStringLiteral("PRAGMA synchronous"));
        QVERIFY(q.next());
        // SQLite reports synchronous as a number: 2 is FULL, which together with WAL makes each
        // commit durable.
        QCOMPARE(q.value(0).toInt(), 2); // FULL
    }

    // A database of version 1 with a car and its visit: brought to the latest version at open, its
    // car then recognised by the image its visit left.
    void anOlderDatabaseIsUpgraded()
    {
        // Closes the fixture's records so the old file is built with a plain connection named
        // "old".
        records.reset();
        const QString old = tmp->filePath(QStringLiteral("old.sqlite"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(old);
            QVERIFY(db.open());
            QString error;
            // Builds the version-1 tables only, so the file is what an older program would have
            // left.
            QVERIFY2(schema::migrate(db, 1, &error), qPrintable(error));
            QCOMPARE(schema::readVersion(db, &error), 1);
            QSqlQuery q(db);
            // Values are positional and must match the column order of version 1.
            QVERIFY(q.exec("INSERT INTO cars VALUES ('c1', 'WX 1', 'WX1', '', 'Opel', 'Astra', '', '', '', '', '',"
                           " 'wx1', 1, 0, 0)"));
            const ImageBytes image = factory();
            q.prepare("INSERT INTO images (hash, bytes) VALUES (?, ?)");
            // Images are kept once, keyed by their hash; the visit refers to its found image
            // through that hash.
            q.addBindValue(imageHash(image));
            q.addBindValue(QByteArray(reinterpret_cast<const char *>(image.data()), ImageSize));
            QVERIFY(q.exec());
            q.prepare("INSERT INTO visits (id, car_id, started_at, source, port, hw_rev, sw_rev, found_hash)"
                      " VALUES ('v1', 'c1', 1000, 'window', '', 2, 3, ?)");
            q.addBindValue(imageHash(image));
            QVERIFY(q.exec());
            db.close();
        }
        // The inner block destroys the database handle and the query first, because removing a
        // connection still in use is not allowed.
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        records = std::make_unique<CarRecords>();
        QVERIFY2(records->open(old), qPrintable(records->lastError()));
        QCOMPARE(records->schemaVersion(), SchemaVersion);
        QCOMPARE(records->carByPlate(QStringLiteral("wx1"))->make, QString("Opel"));
        // The visit never ended, so only its found image can match the controller's bytes.
        const Recognition r = records->recognise(factory(), 2, 3, timeBasesFor(0));
        QCOMPARE(int(r.kind), int(MatchKind::Same));
        QCOMPARE(r.car.plate, QString("WX 1"));
    }

    // A newer database, or a file that is no records database, is refused and left byte for byte.
    void whatThisProgramDoesNotKnowIsLeftAsItIs()
    {
        // Writes a car, then marks the schema as version 99 and closes, so the file is valid
        // SQLite from an unknown future version.
        QVERIFY(!car(QStringLiteral("WX 1")).id.isEmpty());
        QVERIFY(sql(QStringLiteral("UPDATE kelvane_schema SET version = 99")).isActive());
        records->close();
        const QByteArray before = fileHash(path());
        QVERIFY(!before.isEmpty());
        // The open is refused with the version named, the records stay closed, and the hash proves
        // no migration touched the file.
        QVERIFY(!records->open(path()));
        QVERIFY2(records->lastError().contains("newer version (99)"), qPrintable(records->lastError()));
        QVERIFY(!records->isOpen());
        QCOMPARE(fileHash(path()), before);
        CarDetails another;
        another.plate = QStringLiteral("WX 2");
        // With no open database, adding a car fails rather than writing anywhere.
        QCOMPARE(int(records->addCar(another).status), int(CarStatus::Failed));

        const QString text = tmp->filePath(QStringLiteral("notes.txt"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' carry no SQLite header, so the open must fail and leave the file as it
        // was.
        f.write(QByteArray(4096, 'x'));
        f.close();
        const QByteArray textHash = fileHash(text);
        QVERIFY(!records->open(text));
        QVERIFY(!records->lastError().isEmpty());
        QCOMPARE(fileHash(text), textHash);

        const QString fifo = tmp->filePath(QStringLiteral("fifo"));
        // A named pipe is refused by its file type, with its own message.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!records->open(fifo));
        QVERIFY2(records->lastError().contains("not a regular file"), qPrintable(records->lastError()));
    }

    // Each row lists bytes XORed with 0x03 in the controller's image, the software revision
    // reported, and the expected match kind with its number of differing lines.
    void recognition_data()
    {
        QTest::addColumn<QList<int>>("changed"); // bytes of the controller's image changed from the car's
        QTest::addColumn<int>("software"); // the controller's software revision
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("differing");
        QTest::newRow("same") << QList<int> {} << 3 << int(MatchKind::Same) << 0;
        // The injector type and two main-map cells: three lines of the compare dialog.
        QTest::newRow("near") << QList<int> { 131, 167, 168 } << 3 << int(MatchKind::Near) << 3;
        // Identical bytes match even under another software revision.
        QTest::newRow("same bytes, other revision") << QList<int> {} << 4 << int(MatchKind::Same) << 0;
        // A single differing byte under another revision gives no match.
        QTest::newRow("other revision") << QList<int> { 125 } << 4 << int(MatchKind::None) << 0;
        QList<int> map;
        for (int i = 0; i < 128; ++i)
            map << 167 + i;
        // Changing 128 bytes from offset 167 makes the image another calibration, with no match.
        QTest::newRow("another calibration") << map << 3 << int(MatchKind::None) << 0;
    }
    // The wanted car's newest left image is the baseline. Its first visit left a different image,
    // which must not count.
    void recognition()
    {
        QFETCH(QList<int>, changed);
        QFETCH(int, software);
        QFETCH(int, kind);
        QFETCH(int, differing);
        // Three cars with the same revisions: the one to find, one with other maps, one older visit of
        // the one to find that no longer counts.
        const CarDetails wanted = car(QStringLiteral("WX 12345"), QStringLiteral("Skoda"));
        const CarDetails other = car(QStringLiteral("KR 1"));
        ImageBytes left = factory();
        ImageBytes otherImage = left;
        // The other car's image differs in the 64 bytes from offset 300.
        for (int i = 0; i < 64; ++i)
            otherImage[static_cast<std::size_t>(300 + i)] ^= 0x55;
        ImageBytes earlier = left;
        earlier[125] ^= 1;
        auto visitOf = [&](const CarDetails &c, const ImageBytes &found, const ImageBytes &leftImage, int day) {
            VisitStart s;
            s.carId = c.id;
            s.time = QDateTime(QDate(2026, 5, day), QTime(10, 0), Qt::UTC);
            s.hardwareRevision = 2;
            s.softwareRevision = 3;
            s.found = found;
            const QString v = records->beginVisit(s);
            QVERIFY(records->endVisit(v, s.time.addSecs(3600), &leftImage));
        };
        // The visit on the 12th found the earlier image and left left, so left is the newest image
        // this car left.
        visitOf(wanted, earlier, earlier, 1);
        visitOf(wanted, earlier, left, 12);
        visitOf(other, otherImage, otherImage, 13);
        ImageBytes controller = left;
        for (int offset : changed)
            controller[static_cast<std::size_t>(offset)] ^= 0x03;
        // Hardware revision 2 matches every visit; the software revision comes from the row.
        const Recognition r = records->recognise(controller, 2, software, timeBasesFor(0));
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.differing, differing);
        // A non-match carries no car, image or time to compare.
        if (r.kind == MatchKind::None)
            return;
        QCOMPARE(r.car.id, wanted.id);
        QVERIFY(r.left == left);
        // leftAt is the end time given to endVisit: a 10:00 start plus 3600 s gives 11:00.
        QCOMPARE(r.leftAt, QDateTime(QDate(2026, 5, 12), QTime(11, 0), Qt::UTC));
    }

    // Two cars with the same controller serviced on one day: each visit holds its own changes, its
    // report lists them only, and the report goes with its own visit.
    void eachVisitKeepsItsOwnChanges()
    {
        const CarDetails a = car(QStringLiteral("WX 1"));
        const CarDetails b = car(QStringLiteral("WX 2"));
        const ImageBytes image = factory();
        const QDate day(2026, 5, 12);
        // The journal writes into records; setVisit picks which visit the following appends go to.
        RecordsJournal journal(*records);
        auto visitOf = [&](const CarDetails &c, int hour, int offset, std::uint8_t after) {
            VisitStart s;
            s.carId = c.id;
            // No time spec is given, so these times are local; the readAll check below compares
            // after toUTC().
            s.time = QDateTime(day, QTime(hour, 0));
            s.hardwareRevision = 2;
            s.softwareRevision = 3;
            s.found = image;
            journal.setVisit(records->beginVisit(s));
            QString error;
            if (!journal.append(
                    change(s.time.addSecs(60), "setting", offset, image[std::size_t(offset)], after), &error))
                qWarning() << error;
            return journal.visitId();
        };
        // Car a changes bit 1 of byte 125 and car b bit 0 of byte 131, so their reports must name
        // different settings.
        const QString va = visitOf(a, 9, 125, std::uint8_t(image[125] ^ 0x02));
        const QString vb = visitOf(b, 11, 131, std::uint8_t(image[131] ^ 0x01));
        // visitOfDay finds each car's own visit on that day and none on the next.
        QCOMPARE(records->visitOfDay(a.id, day), va);
        QCOMPARE(records->visitOfDay(b.id, day), vb);
        QVERIFY(records->visitOfDay(a.id, day.addDays(1)).isEmpty());
        QVERIFY(
            !records->addReport(va, QStringLiteral("report WX1 2026-05-12.pdf"), QByteArray("%PDF-1.4 a")).isEmpty());

        // Builds a report from the car's single visit. describeVisitEntries fills in the words
        // from the image the visit found, and each change row's setting name is collected.
        auto reportChanges = [&](const CarDetails &c) {
            std::vector<VisitRecord> t = records->timeline(c.id);
            if (t.size() != 1)
                return QStringList { QStringLiteral("visits: %1").arg(t.size()) };
            describeVisitEntries(t[0].entries, records->image(t[0].visit.foundHash), timeBasesFor(0));
            ParameterImage now;
            now.bytes = image;
            report::ReportSource src;
            src.image = &now;
            src.timeBases = timeBasesFor(0);
            src.fromController = true;
            src.changes = t[0].entries;
            QStringList lines;
            for (const report::ChangeRow &row : report::buildReport(src).changes)
                lines << row.setting;
            return lines;
        };
        const QStringList ofA = reportChanges(a), ofB = reportChanges(b);
        QCOMPARE(ofA.size(), 1);
        QCOMPARE(ofB.size(), 1);
        QVERIFY2(ofA != ofB, qPrintable(ofA.join(',') + " / " + ofB.join(',')));
        QCOMPARE(int(records->timeline(a.id).front().reports.size()), 1);
        QCOMPARE(
            records->reportPdf(records->timeline(a.id).front().reports.front().id).value(), QByteArray("%PDF-1.4 a"));
        // The report was added only to a's visit, so b's timeline shows none.
        QVERIFY(records->timeline(b.id).front().reports.empty());
        // The whole journal, newest first, in words.
        const JournalReadResult all = journal.readAll();
        QCOMPARE(int(all.entries.size()), 2);
        // readAll lists entries newest first, so b's entry, one minute after its 11:00 start,
        // comes first.
        QCOMPARE(all.entries[0].time, QDateTime(day, QTime(11, 1)).toUTC());
        QVERIFY(!all.entries[0].changes.empty() && !all.entries[1].changes.empty());
    }

    // A journal of the older kind is taken in once: again nothing is added, and an entry appended
    // to it since is the only one added next time.
    void olderJournalsAndParameterFilesAreTakenInOnce()
    {
        const QString folder = tmp->filePath(QStringLiteral("start/parametry/journal"));
        // A part size of 400 is small enough that six entries spill into a second part file, which
        // the import must also read.
        JournalFile file(folder, 400, 3); // small parts: the entries spread over several files
        const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < 6; ++i)
            QVERIFY(file.append(change(t0.addSecs(60 * i), QStringLiteral("step %1").arg(i), 125, i, i + 1)));
        QVERIFY(QFileInfo::exists(file.partPath(1)));
        const CarDetails c = car(QStringLiteral("WX 1"));
        // All six entries go into one new visit.
        ImportResult r = records->importJournalFolder(folder, c.id);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.entries, 6);
        QCOMPARE(r.visits, 1);
        // A second import of the unchanged folder is recognised and adds nothing.
        r = records->importJournalFolder(folder, c.id);
        QVERIFY(r.ok && r.alreadyImported);
        QCOMPARE(r.entries, 0);
        QVERIFY(file.append(change(t0.addSecs(3600), QStringLiteral("later"), 125, 6, 7)));
        // Only the entry appended since the last import is added, to the same visit.
        r = records->importJournalFolder(folder, c.id);
        QCOMPARE(r.entries, 1);
        const std::vector<VisitRecord> t = records->timeline(c.id);
        QCOMPARE(int(t.size()), 1);
        QCOMPARE(int(t[0].entries.size()), 7);
        // The timeline lists entries newest first.
        QCOMPARE(t[0].entries.front().action, QString("later"));
        QCOMPARE(t[0].entries.back().action, QString("step 0"));

        ImageBytes image = factory();
        image[125] ^= 0x04;
        QString error;
        const QString prm = tmp->filePath(QStringLiteral("car.kvset"));
        // The saved parameter file differs from the starting image in bit 2 of byte 125.
        QVERIFY(saveParameterFile(prm, image, &error));
        r = records->importParameterFile(prm, c.id);
        QVERIFY2(r.ok && r.visits == 1, qPrintable(r.message));
        // Importing the same file again is recognised, leaving two visits in all.
        QVERIFY(records->importParameterFile(prm, c.id).alreadyImported);
        QCOMPARE(int(records->timeline(c.id).size()), 2);
        // Revisions 9 and 9 match no visit, yet the identical bytes of the imported file still
        // give Same for this car.
        const Recognition rec = records->recognise(image, 9, 9, timeBasesFor(0));
        QCOMPARE(int(rec.kind), int(MatchKind::Same));
        QCOMPARE(rec.car.id, c.id);
    }

    // A writer killed at any moment loses nothing it was told was committed and leaves nothing half:
    // every entry decodes, every image a visit names is there, the file passes SQLite's own check.
    void aKilledWriterLosesNothingCommitted()
    {
        // Three rounds, each killing the writer after at least 20, 60 and 100 reported commits, or
        // after 60 s, or when it exits.
        for (int round = 0; round < 3; ++round) {
            const QString db = tmp->filePath(QStringLiteral("killed%1.sqlite").arg(round));
            QProcess writer;
            writer.start(BinDir + QStringLiteral("/records_writer"), { db });
            QVERIFY(writer.waitForStarted(5000));
            QByteArray out;
            int committed = 0;
            QElapsedTimer clock;
            clock.start();
            // Killed after a different number of commits each round, mid-stream.
            while (committed < 20 + 40 * round && clock.elapsed() < 60000 && writer.state() == QProcess::Running) {
                writer.waitForReadyRead(1000);
                out += writer.readAllStandardOutput();
                // The writer prints one line only after appendEntry returned true, so the line
                // count is the number of commits it reported.
                committed = int(out.count('\n'));
            }
            ::kill(pid_t(writer.processId()), SIGKILL);
            writer.waitForFinished(5000);
            // Takes any lines written before the kill that were not yet read.
            out += writer.readAllStandardOutput();
            const QList<QByteArray> lines = out.trimmed().split('\n');
            // Fewer than 20 lines means the writer failed early, so its error output is shown.
            QVERIFY2(lines.size() >= 20, writer.readAllStandardError().constData());
            // The last line holds the number of entries the writer had been told were stored.
            const int lastCommitted = lines.back().trimmed().toInt();
            QVERIFY(lastCommitted > 0);

            CarRecords back;
            QVERIFY2(back.open(db), qPrintable(back.lastError()));
            QSqlQuery q(QSqlDatabase::database(back.connectionName()));
            // integrity_check returns the single row "ok" on a sound file.
            QVERIFY(q.exec("PRAGMA integrity_check") && q.next());
            QCOMPARE(q.value(0).toString(), QString("ok"));
            // foreign_key_check returns no rows when every reference, such as a visit's image,
            // exists.
            QVERIFY(q.exec("PRAGMA foreign_key_check"));
            QVERIFY(!q.next());
            QVERIFY(q.exec("SELECT COUNT(*) FROM entries") && q.next());
            const int stored = q.value(0).toInt();
            // More rows than reported are allowed, since an entry can commit before its line is
            // printed.
            QVERIFY2(stored >= lastCommitted, qPrintable(QStringLiteral("%1 < %2").arg(stored).arg(lastCommitted)));
            // Reading every entry back through the records must give the same count as the raw
            // table.
            QCOMPARE(int(back.entries().size()), stored); // every one decodes
        }
    }
};

// Creates a QCoreApplication without a GUI for the tests and QProcess.
QTEST_GUILESS_MAIN(TstCarRecords)
#include "tst_carrecords.moc"
