#include "RecordsSchema.h"

#include "CarRecords.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace kelvane::records::schema {

// Looked up case-insensitively in the driver's table list.
const char *const VersionTable = "kelvane_schema";

namespace {

// The statements of each migration, in order; migration n takes a database from version n - 1 to
// n. "%BYTES%" is the type of a column of bytes, the only type the database kinds spell apart.
// Times are milliseconds since 1970 UTC; ids are UUID text made on the laptop. An entry's seq is
// its place in its visit (1, 2, ...): entries made in the same millisecond keep their order.
const std::vector<std::vector<const char *>> &migrations()
{
    // Outer index = version before the step: entry 0 builds version 1, entry 1 takes 1 to 2.
    // Adding an entry needs SchemaVersion raised, which migrate's static_assert checks. Statements
    // run in the listed order, so a referenced table comes before the tables that reference it.
    // Migration 2's backfill gives each car with a visit a row for its newest visit that has an
    // image. Ties on started_at go to the higher id, and the left image is preferred over the
    // found one. A car with no such visit gets no row.
    static const std::vector<std::vector<const char *>> m = {
        // 1: cars, images by content, visits, the journal's entries, events and reports.
        {
            "CREATE TABLE cars (id VARCHAR(36) NOT NULL PRIMARY KEY, plate VARCHAR(100) NOT NULL,"
            " plate_key VARCHAR(40) NOT NULL UNIQUE, vin VARCHAR(17) NOT NULL, make VARCHAR(200) NOT NULL,"
            " model VARCHAR(200) NOT NULL, engine VARCHAR(200) NOT NULL, gas_kit VARCHAR(500) NOT NULL,"
            " customer_name VARCHAR(200) NOT NULL, customer_phone VARCHAR(100) NOT NULL, notes TEXT NOT NULL,"
            " search_text TEXT NOT NULL, version BIGINT NOT NULL, created_at BIGINT NOT NULL,"
            " changed_at BIGINT NOT NULL)",
            "CREATE INDEX cars_vin ON cars (vin)",
            "CREATE TABLE images (hash CHAR(64) NOT NULL PRIMARY KEY, bytes %BYTES% NOT NULL)",
            "CREATE TABLE visits (id VARCHAR(36) NOT NULL PRIMARY KEY, car_id VARCHAR(36) REFERENCES cars (id),"
            " started_at BIGINT NOT NULL, ended_at BIGINT, source VARCHAR(100) NOT NULL, port VARCHAR(1000) NOT NULL,"
            " hw_rev INTEGER NOT NULL, sw_rev INTEGER NOT NULL, found_hash CHAR(64) REFERENCES images (hash),"
            " left_hash CHAR(64) REFERENCES images (hash), left_at BIGINT)",
            "CREATE INDEX visits_car ON visits (car_id, started_at)",
            "CREATE INDEX visits_started ON visits (started_at)",
            "CREATE TABLE entries (id VARCHAR(36) NOT NULL PRIMARY KEY,"
            " visit_id VARCHAR(36) NOT NULL REFERENCES visits (id), at BIGINT NOT NULL, action VARCHAR(500) NOT NULL,"
            " kind VARCHAR(16) NOT NULL, state VARCHAR(16) NOT NULL, before_known INTEGER NOT NULL,"
            " hw_rev INTEGER NOT NULL, sw_rev INTEGER NOT NULL, bytes %BYTES% NOT NULL, frames %BYTES% NOT NULL,"
            " seq BIGINT NOT NULL)",
            "CREATE INDEX entries_visit ON entries (visit_id, seq)",
            "CREATE INDEX entries_at ON entries (at)",
            "CREATE TABLE events (id VARCHAR(36) NOT NULL PRIMARY KEY,"
            " visit_id VARCHAR(36) NOT NULL REFERENCES visits (id), at BIGINT NOT NULL, kind VARCHAR(32) NOT NULL,"
            " detail TEXT NOT NULL, codes TEXT NOT NULL, count INTEGER NOT NULL,"
            " image_hash CHAR(64) REFERENCES images (hash))",
            "CREATE INDEX events_visit ON events (visit_id, at)",
            "CREATE TABLE reports (id VARCHAR(36) NOT NULL PRIMARY KEY,"
            " visit_id VARCHAR(36) NOT NULL REFERENCES visits (id), at BIGINT NOT NULL,"
            " file_name VARCHAR(1000) NOT NULL, size BIGINT NOT NULL, pdf %BYTES% NOT NULL)",
            "CREATE INDEX reports_visit ON reports (visit_id, at)",
        },
        // 2: files taken in once, and each car's latest image for recognising it at connect: a copy
        // of the image's bytes beside the revisions, so that the cars of one controller revision
        // are read in one pass over a compact table, not looked up among every visit's images.
        {
            "CREATE TABLE imports (import_key CHAR(64) NOT NULL PRIMARY KEY, path VARCHAR(4000) NOT NULL,"
            " at BIGINT NOT NULL)",
            "CREATE TABLE car_latest (car_id VARCHAR(36) NOT NULL PRIMARY KEY REFERENCES cars (id),"
            " visit_id VARCHAR(36) NOT NULL REFERENCES visits (id), at BIGINT NOT NULL, hw_rev INTEGER NOT NULL,"
            " sw_rev INTEGER NOT NULL, image_hash CHAR(64) NOT NULL REFERENCES images (hash),"
            " image %BYTES% NOT NULL)",
            "CREATE INDEX car_latest_image ON car_latest (image_hash)",
            "CREATE INDEX car_latest_revisions ON car_latest (hw_rev, sw_rev)",
            // The cars that have visits already: the latest visit with an image.
            "INSERT INTO car_latest (car_id, visit_id, at, hw_rev, sw_rev, image_hash, image)"
            " SELECT v.car_id, v.id, v.started_at, v.hw_rev, v.sw_rev, i.hash, i.bytes"
            " FROM visits v JOIN images i ON i.hash = COALESCE(v.left_hash, v.found_hash)"
            " WHERE v.car_id IS NOT NULL"
            " AND v.id = (SELECT w.id FROM visits w WHERE w.car_id = v.car_id"
            " AND COALESCE(w.left_hash, w.found_hash) IS NOT NULL ORDER BY w.started_at DESC, w.id DESC LIMIT 1)",
        },
    };
    return m;
}

QString errorText(const QSqlError &e)
{
    // Gives the messages built from this function a readable cause even when the driver returns no
    // text.
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("unknown database error") : t;
}

} // namespace

Dialect dialectOf(const QSqlDatabase &db)
{
    // Any driver other than QPSQL is treated as SQLite.
    return db.driverName() == QLatin1String("QPSQL") ? Dialect::PostgreSQL : Dialect::SQLite;
}

int readVersion(QSqlDatabase &db, QString *error)
{
    const QStringList tables = db.tables(QSql::Tables);
    // A failed table listing is reported rather than read as an empty database.
    if (db.lastError().isValid()) {
        if (error)
            *error = errorText(db.lastError());
        return -1;
    }
    // An empty database reads as version 0, so migrate builds it from scratch. Foreign tables
    // without the version table are refused, so such a database is never written into.
    if (!tables.contains(QLatin1String(VersionTable), Qt::CaseInsensitive)) {
        if (tables.isEmpty())
            return 0;
        if (error)
            *error = QStringLiteral("the database holds other tables than the car records; it is left as it is");
        return -1;
    }
    QSqlQuery q(db);
    // Only the first row is read; a table with no row counts as an error.
    if (!q.exec(QStringLiteral("SELECT version FROM %1").arg(QLatin1String(VersionTable))) || !q.next()) {
        if (error)
            *error = q.lastError().isValid() ? errorText(q.lastError())
                                             : QStringLiteral("the records' schema version is missing");
        return -1;
    }
    bool ok = false;
    const int v = q.value(0).toInt(&ok);
    // Versions below 1 are refused, so 0 only ever means an empty database. A version above
    // SchemaVersion is returned as it is, and migrate then runs nothing.
    if (!ok || v < 1) {
        if (error)
            *error = QStringLiteral("the records' schema version is not a number");
        return -1;
    }
    return v;
}

bool migrate(QSqlDatabase &db, int target, QString *error)
{
    const auto &all = migrations();
    static_assert(SchemaVersion == 2, "a migration for each schema version");
    // A target of 5 with two migrations runs to 2. A target at or below the current version runs
    // nothing and returns true; there is no downgrade.
    if (target > static_cast<int>(all.size()))
        target = static_cast<int>(all.size());
    int version = readVersion(db, error);
    if (version < 0)
        return false;
    const QString bytesType = dialectOf(db) == Dialect::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    for (; version < target; ++version) {
        // One transaction per step, so a failed statement drops that step's work and its version
        // write together, leaving the previous version in place.
        if (!db.transaction()) {
            if (error)
                *error = errorText(db.lastError());
            return false;
        }
        QSqlQuery q(db);
        // Captures version by reference, so the message names the version being built; it also
        // rolls back.
        auto fail = [&](const QSqlError &e) {
            if (error)
                *error = QStringLiteral("the records could not be brought to version %1: %2")
                             .arg(version + 1)
                             .arg(errorText(e));
            db.rollback();
            return false;
        };
        // The version table is created inside the first step's transaction, so a failed first step
        // leaves it uncreated.
        if (version == 0
            && !q.exec(QStringLiteral("CREATE TABLE %1 (version INTEGER NOT NULL)").arg(QLatin1String(VersionTable))))
            return fail(q.lastError());
        for (const char *statement : all[static_cast<std::size_t>(version)]) {
            QString sql = QString::fromLatin1(statement);
            sql.replace(QLatin1String("%BYTES%"), bytesType);
            if (!q.exec(sql))
                return fail(q.lastError());
        }
        // The first step inserts the single row and later steps update it, so the table holds
        // exactly one row.
        const QString setVersion = version == 0
            ? QStringLiteral("INSERT INTO %1 (version) VALUES (?)").arg(QLatin1String(VersionTable))
            : QStringLiteral("UPDATE %1 SET version = ?").arg(QLatin1String(VersionTable));
        q.prepare(setVersion);
        q.addBindValue(version + 1);
        if (!q.exec())
            return fail(q.lastError());
        // A failed commit also goes through fail, which then attempts a rollback.
        if (!db.commit())
            return fail(db.lastError());
    }
    return true;
}

bool applyConnectionSettings(QSqlDatabase &db, QString *error)
{
    if (dialectOf(db) != Dialect::SQLite)
        return true;
    QSqlQuery q(db);
    for (const char *pragma : { "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON" }) {
        if (!q.exec(QString::fromLatin1(pragma))) {
            if (error)
                *error = errorText(q.lastError());
            return false;
        }
    }
    return true;
}

} // namespace kelvane::records::schema
