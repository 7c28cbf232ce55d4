#pragma once
// The records' schema: its numbered migrations and the one place that knows the database kinds
// apart (the type of a byte column, SQLite's settings). Used by CarRecords when it opens a
// database, and by tests that build a database of an older version.

#include <QSqlDatabase>
#include <QString>

namespace kelvane::records::schema {

enum class Dialect { SQLite, PostgreSQL };
Dialect dialectOf(const QSqlDatabase &db);

// The name of the table that holds the schema version (one row).
extern const char *const VersionTable; // "kelvane_schema"

// The database's schema version: 0 for an empty database; -1 with `error` set for one that holds
// tables but no version (not Kelvane's records) or that cannot be read.
int readVersion(QSqlDatabase &db, QString *error);

// Applies the migrations after the database's version up to `target` (at most the program's
// SchemaVersion), each in its own transaction with the version row; false with `error` set when
// one failed (that one is rolled back; the ones before it stay).
bool migrate(QSqlDatabase &db, int target, QString *error);

// SQLite's settings for a connection: write-ahead log, full synchronous writes (each commit on the
// disk when it returns), foreign keys. Nothing for other kinds.
bool applyConnectionSettings(QSqlDatabase &db, QString *error);

} // namespace kelvane::records::schema
