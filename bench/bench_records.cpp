// The car records of a large workshop: 10,000 cars and 200,000 visits (20 a car over five years,
// every other visit with a change or two, a fault read now and then), built once into a temporary
// SQLite file through the records' own calls. Then: a search as the fitter types, a car's
// timeline, recognition of the controller's image at connect (the same image, a near one, none),
// and the size of the file per visit.
//
//   build/bin/bench_records --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// KELVANE_BENCH_CARS (default 10000) and KELVANE_BENCH_VISITS_PER_CAR (default 20) make it smaller;
// KELVANE_BENCH_RECORDS=FILE keeps the workshop in FILE and uses it again on the next run (building
// it takes some minutes).
#include "CarRecords.h"
#include "Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace kelvane;
using namespace kelvane::records;

namespace {

struct Workshop {
    QTemporaryDir dir;
    bool reused = false;
    CarRecords records;
    std::vector<QString> carIds;
    std::vector<QString> plates;
    std::vector<ImageBytes> lastLeft; // each car's image as its latest visit left it
    std::vector<int> revision; // each car's controller: index into Revisions
    long visits = 0;
    double buildSeconds = 0;
};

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

Workshop &workshop()
{
    static Workshop *w = [] {
        auto *ws = new Workshop;
        const int cars = envInt("KELVANE_BENCH_CARS", 10000);
        const int perCar = envInt("KELVANE_BENCH_VISITS_PER_CAR", 20);
        const QString kept = QString::fromLocal8Bit(qgetenv("KELVANE_BENCH_RECORDS"));
        const QString file = kept.isEmpty() ? ws->dir.filePath(QStringLiteral("records.sqlite")) : kept;
        const bool reuse = !kept.isEmpty() && QFileInfo::exists(kept);
        if (!ws->records.open(file))
            qFatal("%s", qPrintable(ws->records.lastError()));
        if (reuse) {
            // The cars and their latest images as the records hold them.
            QSqlQuery q(QSqlDatabase::database(ws->records.connectionName()));
            q.exec(QStringLiteral("SELECT c.id, c.plate, l.hw_rev, l.sw_rev, i.bytes FROM cars c JOIN car_latest l ON"
                                  " l.car_id = c.id JOIN images i ON i.hash = l.image_hash"));
            while (q.next()) {
                ws->carIds.push_back(q.value(0).toString());
                ws->plates.push_back(q.value(1).toString());
                int rev = 0;
                while (Revisions[rev][0] != q.value(2).toInt() || Revisions[rev][1] != q.value(3).toInt())
                    ++rev;
                ws->revision.push_back(rev);
                ImageBytes image {};
                const QByteArray b = q.value(4).toByteArray();
                std::copy(b.begin(), b.end(), reinterpret_cast<char *>(image.data()));
                ws->lastLeft.push_back(image);
            }
            q.exec(QStringLiteral("SELECT COUNT(*) FROM visits"));
            q.next();
            ws->visits = q.value(0).toLongLong();
            ws->reused = true;
            std::fprintf(stderr, "using %s: %zu cars, %ld visits\n", qPrintable(file), ws->carIds.size(), ws->visits);
            return ws;
        }
        // Building is not what is measured: the file is written without waiting for the disk.
        QSqlQuery(QSqlDatabase::database(ws->records.connectionName())).exec(QStringLiteral("PRAGMA synchronous=OFF"));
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
            car.customerName
                = QStringLiteral("%1 %2").arg(QStringLiteral("Jan Anna Piotr Ewa Marek").split(' ')[rng() % 5],
                    QString::fromUtf8(Names[rng() % std::size(Names)]));
            car.customerPhone = QStringLiteral("+48 600 %1").arg(c, 6, 10, QChar('0'));
            const CarResult added = ws->records.addCar(car);
            if (!added.ok())
                qFatal("%s", qPrintable(added.message));
            ws->carIds.push_back(added.car.id);
            ws->plates.push_back(added.car.plate);
            // Each car's own calibration: its main map and a few settings.
            ImageBytes image = factory;
            for (int i = 0; i < 128; ++i)
                image[static_cast<std::size_t>(167 + i)] = static_cast<std::uint8_t>(rng() % 60);
            image[131] = static_cast<std::uint8_t>(rng() % 4);
            const int rev = static_cast<int>(rng() % std::size(Revisions));
            ws->revision.push_back(rev);
            for (int v = 0; v < perCar; ++v) {
                VisitStart s;
                s.carId = added.car.id;
                s.time = start.addDays(v * 90 + static_cast<int>(rng() % 60)).addSecs(c % 600 * 60);
                s.source = QStringLiteral("window");
                s.port = QStringLiteral("COM3 (/dev/ttyUSB0), 57600 baud");
                s.hardwareRevision = Revisions[rev][0];
                s.softwareRevision = Revisions[rev][1];
                s.found = image;
                const QString visit = ws->records.beginVisit(s);
                if (visit.isEmpty())
                    qFatal("%s", qPrintable(ws->records.lastError()));
                if (v % 2 == 1) { // a change or two of the main map and a setting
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
                            e.frames.push_back({ JournalFrame::Type::Byte, offset,
                                static_cast<std::uint16_t>(before + 1), ControllerCommand::ModeGas, true });
                        }
                        std::sort(e.bytes.begin(), e.bytes.end(),
                            [](const TouchedByte &a, const TouchedByte &b) { return a.offset < b.offset; });
                        ws->records.appendEntry(visit, e);
                    }
                }
                if (v % 5 == 0) {
                    VisitEvent faults;
                    faults.time = s.time.addSecs(30);
                    faults.kind = EventKind::FaultsRead;
                    faults.codes = QStringList { QStringLiteral("8"), QStringLiteral("16") };
                    faults.count = 2;
                    ws->records.addEvent(visit, faults);
                }
                ws->records.endVisit(visit, s.time.addSecs(1800), &image);
                ++ws->visits;
            }
            ws->lastLeft.push_back(image);
            if (c % 1000 == 999)
                std::fprintf(stderr, "  %d cars, %.0f s\n", c + 1, clock.elapsed() / 1000.0);
        }
        ws->buildSeconds = clock.elapsed() / 1000.0;
        QSqlQuery(QSqlDatabase::database(ws->records.connectionName()))
            .exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return ws;
    }();
    return *w;
}

// What the fitter types into the search box, a key at a time: a plate, a customer, a model.
void SearchAsYouType(benchmark::State &state)
{
    Workshop &w = workshop();
    const QStringList typed[] = { { "w", "wk", "wk 1", "wk 12", "wk 123" }, { "n", "no", "now", "nowa", "nowak" },
        { "o", "oc", "oct", "octa", "octav" } };
    const QStringList &keys = typed[state.range(0)];
    std::size_t found = 0, key = 0;
    // One key stroke an iteration: the search of the text typed so far, the first 200 cars.
    for (auto _ : state)
        found += w.records.searchCars(keys[static_cast<int>(key++ % keys.size())], 200).size();
    benchmark::DoNotOptimize(found);
}
BENCHMARK(SearchAsYouType)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A car's timeline: its 20 visits with their entries, events and reports.
void Timeline(benchmark::State &state)
{
    Workshop &w = workshop();
    std::mt19937 rng(7);
    std::size_t visits = 0;
    for (auto _ : state)
        visits += w.records.timeline(w.carIds[rng() % w.carIds.size()]).size();
    benchmark::DoNotOptimize(visits);
}
BENCHMARK(Timeline)->Unit(benchmark::kMillisecond);

// Recognition at connect: 0 the image a car's latest visit left, 1 that image with three settings
// changed, 2 an image of no car (its maps changed all over).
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
        const records::Recognition r
            = w.records.recognise(image, Revisions[rev][0], Revisions[rev][1], timeBasesFor(0));
        matched += r.kind != MatchKind::None && r.car.id == w.carIds[car];
    }
    state.counters["matched"] = benchmark::Counter(matched, benchmark::Counter::kAvgIterations);
}
BENCHMARK(Recognition)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The file's size per visit (a counter; the time is nothing).
void SizePerVisit(benchmark::State &state)
{
    Workshop &w = workshop();
    const double bytes = double(QFileInfo(w.records.location()).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes);
    state.counters["bytes_per_visit"] = bytes / double(w.visits);
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["visits"] = double(w.visits);
    state.counters["build_s"] = w.buildSeconds;
}
BENCHMARK(SizePerVisit)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
