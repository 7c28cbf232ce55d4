// A laptop for the tests with several processes: opens the records on a server (argv[1]) with a
// records file of its own (argv[2]) and does one thing:
//
//   visits PLATE V N   the car (added when missing), V visits of N entries each, then sends them;
//                      prints "entries <count>"
//   addcar PLATE       adds the car (or takes the one already there), one visit with one entry,
//                      sends it; prints "car <id>"
//   offline N          a car and a visit of N entries; prints "ready" and waits to be killed
//   start              opens, sends what waits; prints "waiting <count>"
//
// --go FILE before the command: waits until FILE exists, so that several laptops start at once.

#include "CarRecords.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

using namespace kelvane;
using namespace kelvane::records;

namespace {

JournalEntry entry(int visit, int n)
{
    JournalEntry e;
    e.time = QDateTime::currentDateTimeUtc();
    e.action = QStringLiteral("visit %1 setting %2").arg(visit).arg(n);
    e.hardwareRevision = 2;
    e.softwareRevision = 3;
    e.bytes = { { 100 + n % 100, std::uint8_t(n), std::uint8_t(n + 1) } };
    e.frames = { { JournalFrame::Type::Byte, 100 + n % 100, std::uint16_t((n + 1) & 0xFF), ControllerCommand::ModeGas,
        true } };
    return e;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 3;
}

QString carFor(CarRecords &records, const QString &plate)
{
    CarDetails c;
    c.plate = plate;
    const CarResult r = records.addCar(c);
    return (r.ok() || r.status == CarStatus::PlateTaken) ? r.car.id : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return 2;
    const QString url = args.takeFirst();
    const QString local = args.takeFirst();
    if (args.size() >= 2 && args.front() == QLatin1String("--go")) {
        args.removeFirst();
        const QString go = args.takeFirst();
        while (!QFileInfo::exists(go))
            QThread::msleep(2);
    }
    CarRecords records;
    if (!records.open(url, local))
        return fail(records.lastError());
    const QString command = args.value(0);
    if (command == QLatin1String("visits") && args.size() == 4) {
        const QString car = carFor(records, args[1]);
        if (car.isEmpty())
            return fail(records.lastError());
        int count = 0;
        for (int v = 0; v < args[2].toInt(); ++v) {
            VisitStart start;
            start.carId = car;
            start.hardwareRevision = 2;
            start.softwareRevision = 3;
            const QString visit = records.beginVisit(start);
            if (visit.isEmpty())
                return fail(records.lastError());
            for (int n = 0; n < args[3].toInt(); ++n) {
                if (!records.appendEntry(visit, entry(v, n)))
                    return fail(records.lastError());
                ++count;
            }
            records.endVisit(visit);
        }
        const RecordsStatus s = records.sync();
        std::printf("entries %d waiting %d\n", count, s.waiting);
        return s.waiting == 0 ? 0 : 4;
    }
    if (command == QLatin1String("addcar") && args.size() == 2) {
        const QString car = carFor(records, args[1]);
        if (car.isEmpty())
            return fail(records.lastError());
        VisitStart start;
        start.carId = car;
        const QString visit = records.beginVisit(start);
        if (visit.isEmpty() || !records.appendEntry(visit, entry(0, 0)))
            return fail(records.lastError());
        const RecordsStatus s = records.sync();
        std::printf("car %s\n", qPrintable(car));
        return s.waiting == 0 ? 0 : 4;
    }
    if (command == QLatin1String("offline") && args.size() == 2) {
        const QString car = carFor(records, QStringLiteral("OFF 1"));
        VisitStart start;
        start.carId = car;
        const QString visit = records.beginVisit(start);
        if (car.isEmpty() || visit.isEmpty())
            return fail(records.lastError());
        for (int n = 0; n < args[1].toInt(); ++n)
            if (!records.appendEntry(visit, entry(0, n)))
                return fail(records.lastError());
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    if (command == QLatin1String("start")) {
        const RecordsStatus s = records.sync();
        std::printf("waiting %d\n", s.waiting);
        return s.reached ? 0 : 4;
    }
    return 2;
}
