// The car records of a large workshop on its PostgreSQL server: the synthetic workshop of
// bench_records (10,000 cars, 200,000 visits: 20 a car over five years, every other visit with a
// change or two, a fault read now and then) built into a laptop's file through the records' own
// calls, copied into a server the benchmark starts itself (as `kelvane-cli records copy` does), and
// then used from a laptop whose records are on that server: a search as the fitter types, a car's
// timeline, recognition of the controller's image at connect, and a journal entry on its way to
// the server.
//
//   build/bin/bench_records_server --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// KELVANE_BENCH_CARS (default 10000) and KELVANE_BENCH_VISITS_PER_CAR (default 20) make it smaller.
// The server runs on a Unix socket of this machine: the figures leave out a network's round trips
// (a search and a timeline are a few statements each).
#include "CarRecords.h"
#include "PgServer.h"
#include "RecordsSync.h"
#include "Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace kelvane;
using namespace kelvane::records;

namespace {

constexpr int Revisions[][2] = { { 1, 3 }, { 2, 3 }, { 2, 4 }, { 2, 5 }, { 3, 5 }, { 3, 6 } };
const char *const Makes[][2] = { { "Skoda", "Octavia" }, { "Volkswagen", "Golf" }, { "Opel", "Astra" },
    { "Toyota", "Corolla" }, { "Hyundai", "i30" }, { "Dacia", "Duster" }, { "Fiat", "Tipo" }, { "Ford", "Focus" } };
const char *const Names[] = { "Nowak", "Kowalski", "Wiśniewski", "Wójcik", "Kowalczyk", "Kamiński", "Lewandowski",
    "Zieliński", "Szymański", "Woźniak" };

int envInt(const char *name, int fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : v.toInt();
}

struct Workshop {
    QTemporaryDir dir;
    test::PgServer server;
    CarRecords laptop; // records on the server, with a file of this laptop
    std::vector<QString> carIds;
    std::vector<ImageBytes> lastLeft; // each car's image as its latest visit left it
    std::vector<int> revision; // each car's controller: index into Revisions
    long visits = 0;
    double buildSeconds = 0;
    double copySeconds = 0;
    qint64 serverBytes = 0;
};

// The workshop as bench_records builds it, into the file at `path`.
void build(Workshop &ws, const QString &path)
{
    CarRecords records;
    if (!records.open(path))
        qFatal("%s", qPrintable(records.lastError()));
    // Building is not what is measured: the file is written without waiting for the disk.
    QSqlQuery(QSqlDatabase::database(records.connectionName())).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    const int cars = envInt("KELVANE_BENCH_CARS", 10000);
    const int perCar = envInt("KELVANE_BENCH_VISITS_PER_CAR", 20);
    std::mt19937 rng(29);
    const ImageBytes factory = sim::factoryImage(57600);
    const QDateTime start(QDate(2021, 1, 4), QTime(8, 0), Qt::UTC);
    std::fprintf(stderr, "building %d cars, %d visits each...\n", cars, perCar);
    QElapsedTimer clock;
    clock.start();
    for (int c = 0; c < cars; ++c) {
        CarDetails car;
        car.plate = QStringLiteral("W%1 %2").arg(QChar('A' + c % 26)).arg(10000 + c);
        const auto &mm = Makes[rng() % std::size(Makes)];
        car.make = QString::fromUtf8(mm[0]);
        car.model = QString::fromUtf8(mm[1]);
        car.engine = QStringLiteral("1.%1").arg(2 + rng() % 8);
        car.customerName = QStringLiteral("%1 %2").arg(QStringLiteral("Jan Anna Piotr Ewa Marek").split(' ')[rng() % 5],
            QString::fromUtf8(Names[rng() % std::size(Names)]));
        car.customerPhone = QStringLiteral("+48 600 %1").arg(c, 6, 10, QChar('0'));
        const CarResult added = records.addCar(car);
        if (!added.ok())
            qFatal("%s", qPrintable(added.message));
        ws.carIds.push_back(added.car.id);
        ImageBytes image = factory;
        for (int i = 0; i < 128; ++i)
            image[static_cast<std::size_t>(167 + i)] = static_cast<std::uint8_t>(rng() % 60);
        image[131] = static_cast<std::uint8_t>(rng() % 4);
        const int rev = static_cast<int>(rng() % std::size(Revisions));
        ws.revision.push_back(rev);
        for (int v = 0; v < perCar; ++v) {
            VisitStart s;
            s.carId = added.car.id;
            s.time = start.addDays(v * 90 + static_cast<int>(rng() % 60)).addSecs(c % 600 * 60);
            s.source = QStringLiteral("window");
            s.port = QStringLiteral("COM3 (/dev/ttyUSB0), 57600 baud");
            s.hardwareRevision = Revisions[rev][0];
            s.softwareRevision = Revisions[rev][1];
            s.found = image;
            const QString visit = records.beginVisit(s);
            if (visit.isEmpty())
                qFatal("%s", qPrintable(records.lastError()));
            if (v % 2 == 1) {
                for (int k = 0; k < 1 + v % 3; ++k) {
                    JournalEntry e;
                    e.time = s.time.addSecs(60 * (k + 1));
                    e.action = QStringLiteral("main map: +1");
                    e.kind = EntryKind::Map;
                    e.hardwareRevision = static_cast<std::uint8_t>(s.hardwareRevision);
                    e.softwareRevision = static_cast<std::uint8_t>(s.softwareRevision);
                    for (int n = 0; n < 4; ++n) {
                        const int offset = 167 + static_cast<int>(rng() % 128);
                        const auto before = image[static_cast<std::size_t>(offset)];
                        image[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(before + 1);
                        e.bytes.push_back({ offset, before, static_cast<std::uint8_t>(before + 1) });
                        e.frames.push_back({ JournalFrame::Type::Byte, offset, static_cast<std::uint16_t>(before + 1),
                            ControllerCommand::ModeGas, true });
                    }
                    std::sort(e.bytes.begin(), e.bytes.end(),
                        [](const TouchedByte &a, const TouchedByte &b) { return a.offset < b.offset; });
                    records.appendEntry(visit, e);
                }
            }
            if (v % 5 == 0) {
                VisitEvent faults;
                faults.time = s.time.addSecs(30);
                faults.kind = EventKind::FaultsRead;
                faults.codes = QStringList { QStringLiteral("8"), QStringLiteral("16") };
                faults.count = 2;
                records.addEvent(visit, faults);
            }
            records.endVisit(visit, s.time.addSecs(1800), &image);
            ++ws.visits;
        }
        ws.lastLeft.push_back(image);
        if (c % 1000 == 999)
            std::fprintf(stderr, "  %d cars, %.0f s\n", c + 1, clock.elapsed() / 1000.0);
    }
    ws.buildSeconds = clock.elapsed() / 1000.0;
}

Workshop *g_workshop = nullptr;

Workshop &workshop()
{
    if (!g_workshop) {
        auto *ws = new Workshop;
        if (!ws->server.start())
            qFatal("%s", qPrintable(ws->server.error()));
        const QString own = ws->dir.filePath(QStringLiteral("own.sqlite"));
        build(*ws, own);
        // Copied into the server as a workshop moves its first laptop's records there.
        {
            CarRecords file, target;
            if (!file.open(own) || !target.openServer(ws->server.url()))
                qFatal("%s %s", qPrintable(file.lastError()), qPrintable(target.lastError()));
            std::fprintf(stderr, "copying into the server...\n");
            QElapsedTimer clock;
            clock.start();
            QSqlDatabase from = QSqlDatabase::database(file.connectionName());
            QSqlDatabase to = QSqlDatabase::database(target.connectionName());
            const sync::CopyResult copied = sync::copyAll(from, to);
            if (!copied.ok)
                qFatal("%s", qPrintable(copied.error));
            ws->copySeconds = clock.elapsed() / 1000.0;
            QSqlQuery(to).exec(QStringLiteral("ANALYZE cars, images, visits, entries, events, reports, car_latest"));
            QSqlQuery size(to);
            if (size.exec(QStringLiteral("SELECT pg_database_size(current_database())")) && size.next())
                ws->serverBytes = size.value(0).toLongLong();
        }
        // Another laptop, with a file of its own that holds nothing yet.
        if (!ws->laptop.open(ws->server.url(), ws->dir.filePath(QStringLiteral("laptop.sqlite"))))
            qFatal("%s", qPrintable(ws->laptop.lastError()));
        if (!ws->laptop.sync().reached)
            qFatal("the server is not reached");
        g_workshop = ws;
    }
    return *g_workshop;
}

// What the fitter types into the search box, a key at a time: a plate, a customer, a model.
void SearchAsYouType(benchmark::State &state)
{
    Workshop &w = workshop();
    const QStringList typed[] = { { "w", "wk", "wk 1", "wk 12", "wk 123" }, { "n", "no", "now", "nowa", "nowak" },
        { "o", "oc", "oct", "octa", "octav" } };
    const QStringList &keys = typed[state.range(0)];
    std::size_t found = 0, key = 0;
    for (auto _ : state)
        found += w.laptop.searchCars(keys[static_cast<int>(key++ % keys.size())], 200).size();
    benchmark::DoNotOptimize(found);
    if (!w.laptop.status().reached)
        state.SkipWithError("the server was not reached");
}
BENCHMARK(SearchAsYouType)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A car's timeline: its 20 visits with their entries, events and reports, from the server.
void Timeline(benchmark::State &state)
{
    Workshop &w = workshop();
    std::mt19937 rng(7);
    std::size_t visits = 0;
    for (auto _ : state)
        visits += w.laptop.timeline(w.carIds[rng() % w.carIds.size()]).size();
    benchmark::DoNotOptimize(visits);
    state.counters["visits"] = benchmark::Counter(double(visits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(Timeline)->Unit(benchmark::kMillisecond);

// Recognition at connect: 0 the image a car's latest visit left, 1 that image with three settings
// changed, 2 an image of no car.
void Recognition(benchmark::State &state)
{
    Workshop &w = workshop();
    std::mt19937 rng(11);
    int matched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t car = rng() % w.carIds.size();
        ImageBytes image = w.lastLeft[car];
        if (state.range(0) == 1) {
            image[131] ^= 0x01;
            image[170] = static_cast<std::uint8_t>(image[170] + 2);
            image[171] = static_cast<std::uint8_t>(image[171] + 2);
        } else if (state.range(0) == 2) {
            for (int i = 0; i < 128; ++i)
                image[static_cast<std::size_t>(167 + i)] = static_cast<std::uint8_t>(rng() % 60);
        }
        const int rev = w.revision[car];
        state.ResumeTiming();
        const records::Recognition r = w.laptop.recognise(image, Revisions[rev][0], Revisions[rev][1], timeBasesFor(0));
        matched += r.kind != MatchKind::None && r.car.id == w.carIds[car];
    }
    state.counters["matched"] = benchmark::Counter(matched, benchmark::Counter::kAvgIterations);
}
BENCHMARK(Recognition)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A journal entry from the moment it is kept on the laptop until the server committed it.
void EntryToServer(benchmark::State &state)
{
    Workshop &w = workshop();
    VisitStart s;
    s.carId = w.carIds.front();
    const QString visit = w.laptop.beginVisit(s);
    int n = 0;
    for (auto _ : state) {
        JournalEntry e;
        e.time = QDateTime::currentDateTimeUtc();
        e.action = QStringLiteral("setting %1").arg(++n);
        e.bytes = { { 131, 0, 1 } };
        e.frames = { { JournalFrame::Type::Byte, 131, 1, ControllerCommand::ModeGas, true } };
        w.laptop.appendEntry(visit, e);
        QElapsedTimer waited;
        waited.start();
        while (w.laptop.status().waiting != 0 && waited.elapsed() < 5000)
            QThread::usleep(100);
    }
}
BENCHMARK(EntryToServer)->Unit(benchmark::kMillisecond);

// What building and copying took, and the server's size per visit (counters; the time is nothing).
void Workshop_(benchmark::State &state)
{
    Workshop &w = workshop();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.visits);
    state.counters["visits"] = double(w.visits);
    state.counters["build_s"] = w.buildSeconds;
    state.counters["copy_s"] = w.copySeconds;
    state.counters["server_MB"] = double(w.serverBytes) / 1e6;
    state.counters["server_bytes_per_visit"] = double(w.serverBytes) / double(w.visits);
}
BENCHMARK(Workshop_)->Name("Workshop")->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server stops with the workshop.
    delete g_workshop;
    return 0;
}
