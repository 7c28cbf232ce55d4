// A writer for the killed-writer test: appends visits and journal entries to the records at argv[1]
// as fast as it can, and after each entry the records took prints how many it has appended so far.
// The test kills it at some moment and then looks at what the file holds.
#include "CarRecords.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kelvane;
using namespace kelvane::records;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    CarRecords records;
    if (!records.open(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(records.lastError()));
        return 2;
    }
    CarDetails car;
    car.plate = QStringLiteral("WX 1");
    const QString carId = records.addCar(car).car.id;
    long appended = 0;
    for (int visit = 0;; ++visit) {
        ImageBytes image {};
        for (int i = 0; i < ImageSize; ++i)
            image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + visit);
        VisitStart start;
        start.carId = visit % 2 ? carId : QString();
        start.hardwareRevision = 2;
        start.softwareRevision = 3;
        start.found = image;
        const QString id = records.beginVisit(start);
        if (id.isEmpty())
            return 3;
        for (int k = 0; k < 4; ++k) {
            JournalEntry e;
            e.time = QDateTime::currentDateTimeUtc();
            e.action = QStringLiteral("setting %1").arg(k);
            for (int b = 0; b < 32; ++b)
                e.bytes.push_back({ 100 + b, std::uint8_t(b), std::uint8_t(b + k) });
            e.frames.push_back({ JournalFrame::Type::Word, 50 + k, 0x1234, ControllerCommand::ModeGas, true });
            if (!records.appendEntry(id, e))
                return 3;
            std::printf("%ld\n", ++appended);
            std::fflush(stdout);
        }
        image[5] ^= 0xFF;
        if (!records.endVisit(id, {}, &image))
            return 3;
    }
}
