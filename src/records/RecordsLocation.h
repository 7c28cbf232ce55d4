#pragma once
// Where the car records are: a SQLite file on this laptop, or a workshop's PostgreSQL server named
// by a URL in libpq's own form:
//
//   postgresql://USER@HOST[:PORT]/DB[?sslmode=...&connect_timeout=...]
//   postgresql://USER@/DB?host=/run/postgresql           (a Unix socket's folder)
//   postgresql://USER@%2Frun%2Fpostgresql/DB             (the same, the folder percent-encoded)
//
// A password never goes into the address (nor into any file of the program): libpq reads it from
// ~/.pgpass or the file PGPASSFILE names. An address with a password is refused and says so. The
// TLS settings (sslmode, sslrootcert, sslcert, sslkey, sslcrl) and connect_timeout pass through to
// libpq as they stand.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QSqlDatabase;

namespace kelvane::records {

struct RecordsLocation {
    enum class Kind { File, Server };
    Kind kind = Kind::File;
    QString file; // File: the database file's path

    // Server:
    QString url; // the address as given (it holds no password)
    QString host; // a host name, an address, or a socket's folder (starting with "/"); empty: libpq's default
    int port = 0; // 0: libpq's default (5432)
    QString user; // empty: libpq's default (the login name)
    QString database;
    std::vector<std::pair<QString, QString>> options; // the query's settings for libpq, in order

    bool isServer() const { return kind == Kind::Server; }
    // "the workshop server fitter@office:5432/workshop" or the file's path: where the records are,
    // as the status says it.
    QString describe() const;
    // libpq's connection options as Qt's PostgreSQL driver takes them ("sslmode=require;..."), with
    // the program's own defaults (a connect timeout, TCP keep-alives, the application's name) where
    // the address sets none.
    QString connectOptions() const;
    // Sets host, port, user, database and options of a QPSQL connection.
    void applyTo(QSqlDatabase &db) const;
};

// True for an address of a server (postgresql:// or postgres://), false for a file's path.
bool isServerAddress(const QString &location);

// Reads a location: a server's address or a file's path (taken as it stands). False with `error`
// set for an address that cannot be used: a password in it, no database, a bad port, a setting
// libpq does not take from the program.
bool parseRecordsLocation(const QString &location, RecordsLocation *out, QString *error);

} // namespace kelvane::records
