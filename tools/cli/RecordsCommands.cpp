/*
 * Runs the "records" subcommands. status and sync open the car records at the resolved location
 * and print the RecordsStatus that sync returns. copy opens this laptop's records file and a
 * server, passes both database connections to copyAll, and prints a count for each table. The
 * location is the --records value, else the user's options, else the default. Each usage or open
 * error goes through bad and exits 2; otherwise print gives 0 or 4 and copy gives 0 or 2.
 */
#include "RecordsCommands.h"

#include "CarRecords.h"
#include "RecordsLocation.h"
#include "RecordsSync.h"
#include "UserOptions.h"

#include <QDir>
#include <QSqlDatabase>

#include <iostream>

namespace kelvane {

namespace {

using records::CarRecords;
using records::RecordsStatus;

int bad(const QString &message)
{
    std::cerr << "kelvane-cli: " << message.toStdString() << "\n";
    return 2;
}

// A non-empty --records value wins even if it names a server; an empty one from the user's options
// falls back to CarRecords::defaultLocation.
QString where(const QString &given)
{
    if (!given.isEmpty())
        return given;
    const QString configured = records::readUserOptions().records;
    return configured.isEmpty() ? CarRecords::defaultLocation() : configured;
}

// The status as the command prints it; its exit code.
int print(const RecordsStatus &s)
{
    // A location that is not shared prints only its path and "waiting: 0" and always returns 0,
    // since nothing here can wait for a server.
    if (!s.shared) {
        std::cout << "records: " << QDir::toNativeSeparators(s.where).toStdString() << " (this laptop)\n"
                  << "waiting: 0\n";
        return 0;
    }
    std::cout << "records: " << s.where.toStdString() << "\n";
    if (s.reached)
        std::cout << "reached: yes\n";
    else
        std::cout << "reached: no" << (s.problem.isEmpty() ? std::string() : ": " + s.problem.toStdString()) << "\n";
    std::cout << "waiting: " << s.waiting << "\n";
    // The refusal's reason is added only when the server was reached; when it was not, the same
    // problem is already on the "reached: no" line.
    if (s.refused > 0)
        std::cout << "refused: " << s.refused << " (kept on this laptop)"
                  << (s.reached && !s.problem.isEmpty() ? ": " + s.problem.toStdString() : std::string()) << "\n";
    if (s.lastContact.isValid())
        std::cout << "last contact: " << s.lastContact.toLocalTime().toString(Qt::ISODate).toStdString() << "\n";
    for (const QString &n : s.notices)
        std::cout << n.toStdString() << "\n";
    // Exit 0 needs both: reached with 3 waiting gives 4, and not reached with 0 waiting also gives
    // 4.
    return s.reached && s.waiting == 0 ? 0 : 4;
}

int copy(const QString &from, const QString &to)
{
    // Both ends are checked before anything is opened, so "copy --to records.sqlite" or a missing
    // source file fails with exit 2 and touches nothing.
    if (records::isServerAddress(from))
        return bad(QStringLiteral("records copy takes this laptop's records file; %1 is a server (--records FILE "
                                  "names another file)")
                       .arg(from));
    if (!records::isServerAddress(to))
        return bad(QStringLiteral("records copy --to takes a server's address (postgresql://USER@HOST/DATABASE)"));
    if (!QFileInfo::exists(from))
        return bad(QStringLiteral("%1: no records file here").arg(QDir::toNativeSeparators(from)));
    CarRecords source;
    if (!source.open(from))
        return bad(QStringLiteral("the car records cannot be used: %1").arg(source.lastError()));
    CarRecords target;
    if (!target.openServer(to))
        return bad(target.lastError());
    records::sync::CopyResult r;
    {
        // These handles exist only inside this block, just for the duration of copyAll.
        QSqlDatabase a = QSqlDatabase::database(source.connectionName(), false);
        QSqlDatabase b = QSqlDatabase::database(target.connectionName(), false);
        // A large workshop takes minutes: each table is named as it begins.
        r = records::sync::copyAll(
            a, b, [](const QString &table) { std::cerr << "copying " << table.toStdString() << "...\n"; });
    }
    for (const QString &n : r.notices)
        std::cout << n.toStdString() << "\n";
    // Tables are printed in this fixed order, and a table missing from r.tables is skipped rather
    // than printed as zero.
    for (const char *table : { "cars", "visits", "entries", "events", "reports", "images", "imports" }) {
        const auto it = r.tables.find(QString::fromLatin1(table));
        if (it == r.tables.end())
            continue;
        std::cout << table << ": " << it->second.added << " copied, " << it->second.present << " there already";
        if (QLatin1String(table) == QLatin1String("cars") && r.carsMatchedByPlate > 0)
            std::cout << ", " << r.carsMatchedByPlate << " by plate";
        std::cout << "\n";
    }
    // The counts are printed before this check, so even a stopped copy shows how far it got before
    // exiting 2.
    if (!r.ok)
        return bad(QStringLiteral("the copy stopped: %1; what was copied stays, copy again to go on").arg(r.error));
    return 0;
}

} // namespace

int recordsCommand(const QStringList &args, const QString &location)
{
    const QString what = args.value(0);
    if (what == QLatin1String("copy")) {
        // Only the exact form "copy --to URL" is accepted; the source is resolved as for status,
        // so --records can name another local file.
        if (args.size() != 3 || args[1] != QLatin1String("--to"))
            return bad(QStringLiteral("usage: kelvane-cli records copy --to postgresql://USER@HOST/DATABASE"));
        return copy(where(location), args[2]);
    }
    // status and sync take no further operands, and both run the same sync call.
    if ((what != QLatin1String("status") && what != QLatin1String("sync")) || args.size() != 1)
        return bad(QStringLiteral("usage: kelvane-cli records status | records sync | records copy --to URL"));
    CarRecords records;
    if (!records.open(where(location)))
        return bad(QStringLiteral("the car records cannot be used: %1").arg(records.lastError()));
    // Both reach the server now: status says whether it is reached, sync sends what waits too (which
    // the laptop does whenever it reaches the server).
    return print(records.sync());
}

} // namespace kelvane
