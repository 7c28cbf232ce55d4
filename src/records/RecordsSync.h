#pragma once
// Rows of the car records carried between a laptop's records file (SQLite) and a workshop's server
// (PostgreSQL), both holding the same schema.
//
// The laptop's outbox: while the records are on a server, every row the laptop writes into its own
// file (a car, a visit, an entry, an image...) also puts one line into the file's outbox table, in
// the same transaction, by triggers of the laptop's own connection. Draining sends the outbox in its
// order, each line as the row stands in the file at the time it is sent, in transactions of the
// server; a line is removed only after the server committed it. A line sent twice (a crash between
// the server's commit and the removal) changes nothing: every row has an id made on the laptop and
// is inserted only when the server does not hold it.
//
// Two laptops that added the same plate end with one car: the car the server holds first wins, and
// the laptop whose car lost takes the winner's id for its rows (its visits go to that car). A car's
// details saved on a laptop out of reach are sent with the version they were read at; when another
// laptop saved the car since, the server's details stay, the laptop takes them, and the refused
// details are kept in the file's conflicts table and reported (changed on another laptop).

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace kelvane::records {
struct RecordsLocation;
}

namespace kelvane::records::sync {

// A connection to a server's records, made under `connection`: reached, the schema made on an empty
// database or brought up to this program's version (one laptop at a time), a newer one refused.
struct ServerOpen {
    bool ok = false; // open and of this program's version
    bool reached = false; // the server answered (ok may still be false: newer records, not Kelvane's)
    bool newer = false; // the server's records are of a newer version than this program knows
    int version = 0; // the server's schema version, when reached
    QString error; // why not ok
};
ServerOpen openServerDatabase(const RecordsLocation &location, const QString &connection);

// The outbox's tables in a laptop's file (made when missing; they are the laptop's own and are not
// part of the shared schema): the outbox, the ids of cars that lost to another laptop's car of the
// same plate, the details the server refused, and the lines the server refused to take.
bool prepareOutbox(QSqlDatabase &local, QString *error);
// The triggers that fill the outbox, on this connection only (temporary triggers): the connection
// the laptop writes its records through.
bool installOutboxTriggers(QSqlDatabase &local, QString *error);
// While quiet, this connection's writes (rows taken from the server) put nothing into the outbox.
bool setQuiet(QSqlDatabase &local, bool quiet);
// Lines waiting in the outbox (and set aside after the server refused them); -1 when unreadable.
int waitingCount(QSqlDatabase &local);
int refusedCount(QSqlDatabase &local);

// The car a laptop's car id now stands for (itself, or the other laptop's car of the same plate).
QString carAlias(const QSqlDatabase &local, const QString &carId);

// True when the connection still reaches its database (a statement that failed may have been the
// server going away, or the statement's own fault).
bool stillConnected(QSqlDatabase &db);

struct DrainResult {
    bool ok = false; // everything that waited was sent (or set aside as refused)
    bool connectionLost = false; // the server went away while sending
    int sent = 0; // outbox lines the server took
    int refused = 0; // lines set aside, the server refused them (kept in the file, reported)
    QStringList notices; // what the fitter should know (a car adopted, details refused)
    QString error;
};
// Sends the outbox to the server, in order, `batch` lines a transaction.
DrainResult drain(QSqlDatabase &local, QSqlDatabase &server, int batch = 100);
// The lines set aside before, sent again (the server may take them now).
DrainResult retryRefused(QSqlDatabase &local, QSqlDatabase &server);

struct PullResult {
    bool ok = false;
    int cars = 0; // cars new or changed on this laptop
    QStringList notices;
    QString error;
};
// The server's cars (their details) into the laptop's file, so that a laptop out of reach still
// finds every car the workshop had when it last reached the server. Only the cars that are new or
// changed are read; a laptop's own car of the same plate gives way to the server's.
PullResult pullCars(QSqlDatabase &local, QSqlDatabase &server);
// One car of the server into the laptop's file (a car found on the server that the laptop is about
// to use); false with `error` set when it could not.
bool takeCar(QSqlDatabase &local, QSqlDatabase &server, const QString &carId, QString *error);

struct CopyCounts {
    int added = 0; // rows the server did not hold
    int present = 0; // rows it held already (copied before): left as they are
};
struct CopyResult {
    bool ok = false;
    std::map<QString, CopyCounts> tables; // by table: cars, visits, entries, events, reports, images, imports
    int carsMatchedByPlate = 0; // the laptop's cars whose plate the server had as another car
    QStringList notices;
    QString error;
};
// Every row of a laptop's file into the server, each once: rows the server holds already are left
// as they are; a car whose plate the server holds as another car becomes that car (its visits go to
// it). The file is not changed.
// `starting` is told the name of each table as its copy begins (a large workshop takes minutes).
CopyResult copyAll(
    QSqlDatabase &from, QSqlDatabase &to, const std::function<void(const QString &)> &starting = {}, int batch = 500);

// The car's latest image for recognising it (car_latest), from its visits in `db`.
bool refreshLatest(QSqlDatabase &db, const QString &carId, QString *error);

} // namespace kelvane::records::sync
