/*
 * Keeps a laptop's SQLite records file and a shared PostgreSQL server in step. Temporary triggers
 * on the laptop write each insert or update as an outbox line (kind, key, the car's version before
 * a save, time). sendLines then replays those lines in batches, one server transaction per batch,
 * and each line reads its row as it stands now. When a batch fails, it retries the lines one per
 * transaction, so that only the refused line moves into sync_refused. When two laptops add cars
 * with the same plate, the server's car wins: the laptop's car is folded into it through
 * sync_car_alias, and details that were not kept go into sync_conflicts. pullCars and takeCar
 * bring server cars into the file, copyAll pushes a whole file to a server, and refreshLatest
 * rebuilds a car's car_latest row on either side; prepareOutbox's tables must exist before the
 * triggers fire, and setQuiet needs installOutboxTriggers' temp table.
 */
#include "RecordsSync.h"

#include "CarRecords.h"
#include "RecordsLocation.h"
#include "RecordsSchema.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kelvane::records::sync {

namespace {

// Wall-clock milliseconds since the epoch, the same scale the triggers compute for `at`; used for
// conflict times, refused_at and changed_at.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The advisory lock laptops take on a server while they read or bring up its schema.
constexpr qint64 SchemaLockKey = 0x4b656c76616e65; // "Kelvane"

// Never returns an empty string, so callers can treat an empty error string as "no failure yet"
// (sendLines and pullCars test r.error.isEmpty()).
QString errorText(const QSqlError &e)
{
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("unknown database error") : t;
}

// Only refreshLatest asks, to take a row lock that SQLite has no syntax for.
bool isPostgres(const QSqlDatabase &db)
{
    return schema::dialectOf(db) == schema::Dialect::PostgreSQL;
}

// A row as the database gave it: its columns by name, in the table's order.
struct Row {
    // Parallel lists of equal length, filled in the column order of a SELECT *; insert and upsert
    // build their column lists from this order, so it must match values.
    QStringList columns;
    QVariantList values;

    // A column the row lacks gives an invalid QVariant, which reads as "" through toString and 0
    // through toLongLong; a row without "version" therefore compares as version 0.
    QVariant value(const QString &column) const
    {
        const int i = columns.indexOf(column);
        return i < 0 ? QVariant() : values.at(i);
    }
    // An unknown column is ignored silently, so setting car_id on a row without that column
    // changes nothing.
    void set(const QString &column, const QVariant &v)
    {
        const int i = columns.indexOf(column);
        if (i >= 0)
            values[i] = v;
    }
};

// A value read, as it is bound again: an empty text or byte string stays empty (Qt binds a
// null one as NULL, which NOT NULL columns refuse), a NULL stays NULL.
QVariant boundValue(const QSqlQuery &q, int i)
{
    // The NULL test comes first, so a real NULL is returned as it is and only non-null values are
    // checked for a null payload.
    QVariant v = q.value(i);
    if (q.isNull(i))
        return v;
    // A driver may hand back an empty text cell as a null QString; rebuilding it as a non-null ""
    // keeps it bound as an empty string rather than NULL.
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QVariant(QString(QLatin1String("")));
    if (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull())
        return QVariant(QByteArray("", 0));
    return v;
}

// Names are lowercased so the lowercase literals used throughout find them, whatever case the
// driver reports.
Row rowFrom(const QSqlQuery &q)
{
    Row r;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        r.columns << rec.fieldName(i).toLower();
        r.values << boundValue(q, i);
    }
    return r;
}

// The key column of each table the records keep.
QString keyOf(const QString &table)
{
    // Any other name, including cars, visits, entries, events and reports, is keyed by id; the
    // answer feeds read, has, upsert's conflict target and tableRows' ordering.
    if (table == QLatin1String("images"))
        return QStringLiteral("hash");
    if (table == QLatin1String("imports"))
        return QStringLiteral("import_key");
    return QStringLiteral("id");
}

// Statements on one connection; the first failure is kept.
struct Db {
    // Several Db values may share one error string: a Sender's local and server Db both write into
    // the caller's result, so a failure on either side lands in the same place.
    QSqlDatabase &db;
    QString *error;
    // Prepared inserts keyed by "table:col1,col2,…"; they live as long as this Db, so one Sender
    // or one copyAll run reuses them for every row of the same shape.
    std::map<QString, std::unique_ptr<QSqlQuery>> inserts = {};

    // Writes "what: database text" only when an error string was given, and always returns false
    // so callers can `return fail(...)`.
    bool fail(const QSqlError &e, const QString &what)
    {
        if (error)
            *error = QStringLiteral("%1: %2").arg(what, errorText(e));
        return false;
    }

    bool run(QSqlQuery &q, const QString &what)
    {
        if (q.exec())
            return true;
        return fail(q.lastError(), what);
    }

    // Forward-only, because every result here is read once from the first row on.
    QSqlQuery prepare(const QString &sql)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        return q;
    }

    // Values bind in order to the `?` marks. `out` receives the query even when it failed, so
    // callers read it only after a true result.
    bool exec(const QString &sql, const QVariantList &binds, const QString &what, QSqlQuery *out = nullptr)
    {
        QSqlQuery q = prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        const bool ok = run(q, what);
        if (out)
            *out = std::move(q);
        return ok;
    }

    // The row of `table` whose key is `key`; nullopt when there is none (error stays empty) or
    // the statement failed (error set; `failed` true).
    std::optional<Row> read(const QString &table, const QVariant &key, bool *failed)
    {
        // Table and key-column names are spliced into the SQL text and only the key value is
        // bound, so `table` must be one of the fixed names used here. `*failed` is set on every
        // call.
        QSqlQuery q = prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, keyOf(table)));
        q.addBindValue(key);
        *failed = !run(q, QStringLiteral("reading %1").arg(table));
        if (*failed || !q.next())
            return std::nullopt;
        return rowFrom(q);
    }

    // Returns false both when there is no row and when the statement failed; callers tell the two
    // apart through `failed`, as ensureImage and ensureCar do.
    bool has(const QString &table, const QVariant &key, bool *failed)
    {
        QSqlQuery q = prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, keyOf(table)));
        q.addBindValue(key);
        *failed = !run(q, QStringLiteral("reading %1").arg(table));
        return !*failed && q.next();
    }

    // Inserts the row unless a row with the same key (or, for a car, the same plate) is there:
    // `inserted` says which.
    bool insert(const QString &table, const Row &row, bool *inserted)
    {
        // Prepared once for each table and its columns: a copy inserts many rows alike.
        const QString key = table + QLatin1Char(':') + row.columns.join(QLatin1Char(','));
        // operator[] creates an empty slot on first use, which the check below fills with the
        // prepared statement.
        std::unique_ptr<QSqlQuery> &q = inserts[key];
        if (!q) {
            QStringList marks;
            for (int i = 0; i < row.columns.size(); ++i)
                marks << QStringLiteral("?");
            q = std::make_unique<QSqlQuery>(
                prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
                            .arg(table, row.columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")))));
        }
        // Binds by position into the cached statement; the values come in the same column order
        // that formed the cache key.
        for (int i = 0; i < row.values.size(); ++i)
            q->bindValue(i, row.values.at(i));
        // Afterwards, one affected row means inserted. Zero means ON CONFLICT DO NOTHING skipped
        // the row on some unique constraint, so for a car a plate clash looks the same as a key
        // clash; ensureCar and copyAll tell them apart by looking up the id.
        if (!run(*q, QStringLiteral("writing %1").arg(table)))
            return false;
        *inserted = q->numRowsAffected() == 1;
        return true;
    }

    // Inserts the row, or replaces every column of the row with the same key.
    bool upsert(const QString &table, const Row &row)
    {
        // Not cached, and the conflict target is the key alone. For cars(id, plate, version) it
        // builds "INSERT INTO cars (id, plate, version) VALUES (?, ?, ?) ON CONFLICT (id) DO
        // UPDATE SET plate = excluded.plate, version = excluded.version".
        QStringList marks, sets;
        const QString key = keyOf(table);
        for (const QString &c : row.columns) {
            marks << QStringLiteral("?");
            // The key column is left out of SET; updating it to itself is not needed.
            if (c != key)
                sets << QStringLiteral("%1 = excluded.%1").arg(c);
        }
        QSqlQuery q = prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5")
                                  .arg(table, row.columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")),
                                      key, sets.join(QLatin1String(", "))));
        for (const QVariant &v : row.values)
            q.addBindValue(v);
        return run(q, QStringLiteral("writing %1").arg(table));
    }
};

// The details a fitter sees of a car, to tell two versions apart.
const QStringList DetailColumns { QStringLiteral("plate"), QStringLiteral("vin"), QStringLiteral("make"),
    QStringLiteral("model"), QStringLiteral("engine"), QStringLiteral("gas_kit"), QStringLiteral("customer_name"),
    QStringLiteral("customer_phone"), QStringLiteral("notes") };

// Compared as text, so NULL and "" count as equal. version, changed_at and plate_key are not
// compared, so two rows with equal details but different versions count as the same.
bool sameDetails(const Row &a, const Row &b)
{
    for (const QString &c : DetailColumns)
        if (a.value(c).toString() != b.value(c).toString())
            return false;
    return true;
}

// "make Skoda → Škoda, customer phone 601… → 602…": what the refused details would have changed.
QString differences(const Row &refused, const Row &kept)
{
    // For each detail column that differs, it emits `make "Skoda" (kept: "Škoda")`; underscores
    // become spaces, so customer_phone reads as "customer phone".
    QStringList out;
    for (const QString &c : DetailColumns) {
        const QString a = refused.value(c).toString();
        const QString b = kept.value(c).toString();
        if (a != b)
            out << QStringLiteral("%1 \"%2\" (kept: \"%3\")")
                       .arg(QString(c).replace(QLatin1Char('_'), QLatin1Char(' ')), a, b);
    }
    return out.join(QLatin1String(", "));
}

// The refused car as stored in sync_conflicts.details: each detail column as a string, plus the
// version as a number.
QString detailsJson(const Row &row)
{
    QJsonObject o;
    for (const QString &c : DetailColumns)
        o.insert(c, row.value(c).toString());
    o.insert(QStringLiteral("version"), row.value(QStringLiteral("version")).toLongLong());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The text a search looks in: the same the records keep for a car (its plate in both
// spellings, VIN, customer, make and model, lowercased, one a line).
QString searchText(const Row &car)
{
    // The plate goes in twice, once through normalisePlate and once as typed, so a search for
    // either form finds the car.
    const QString plate = car.value(QStringLiteral("plate")).toString();
    return QStringList { normalisePlate(plate), plate, car.value(QStringLiteral("vin")).toString(),
        car.value(QStringLiteral("customer_name")).toString(), car.value(QStringLiteral("make")).toString(),
        car.value(QStringLiteral("model")).toString() }
        .join(QLatin1Char('\n'))
        .toLower();
}

// One row of sync_outbox or sync_refused, as installOutboxTriggers writes it.
struct Line {
    // Outbox order; also the key of any sync_conflicts row this line causes.
    qint64 seq = 0;
    // The trigger's kind string, such as "car.save", which send dispatches on.
    QString kind;
    // The changed row's key: an image hash, an import key, or an id.
    QString ref;
    // For car.save, the car's version before the update (OLD.version); NULL for every other kind.
    QVariant base;
    // When the trigger fired, in milliseconds since the epoch.
    qint64 at = 0;
};

// A car of the server taken into the laptop's file in place of the laptop's own car of the same
// plate (`lost`, when there is one): its visits go to the server's car, and the laptop remembers
// that the lost id now stands for it.
bool takeCarRow(Db &local, const Row &car, const QString &lost, qint64 seq, QStringList *notices)
{
    // When `lost` is empty or equal to the winner's id, the winner's row is simply upserted over
    // the file's row.
    const QString id = car.value(QStringLiteral("id")).toString();
    if (!lost.isEmpty() && lost != id) {
        bool failed = false;
        // The lost car is read first, only for the notices below. Then, in order: the alias maps
        // lost to the winner, and aliases that pointed at lost are re-pointed, so carAlias needs
        // one lookup. The lost car's plate_key is set to its own id to free the plate before the
        // winner goes in. Visits move, the lost car's car_latest row goes, and the lost car is
        // deleted.
        const std::optional<Row> mine = local.read(QStringLiteral("cars"), lost, &failed);
        if (failed)
            return false;
        // The lost car gives up its plate for the moment the winner is put beside it, its
        // visits go to the winner, and it goes.
        if (!local.exec(QStringLiteral("INSERT INTO sync_car_alias (car_id, now_id) VALUES (?, ?) ON CONFLICT "
                                       "(car_id) DO UPDATE SET now_id = excluded.now_id"),
                { lost, id }, QStringLiteral("remembering the car"))
            || !local.exec(QStringLiteral("UPDATE sync_car_alias SET now_id = ? WHERE now_id = ?"), { id, lost },
                QStringLiteral("remembering the car"))
            || !local.exec(QStringLiteral("UPDATE cars SET plate_key = id WHERE id = ?"), { lost },
                QStringLiteral("moving the car"))
            || !local.upsert(QStringLiteral("cars"), car)
            || !local.exec(QStringLiteral("UPDATE visits SET car_id = ? WHERE car_id = ?"), { id, lost },
                QStringLiteral("moving the visits"))
            || !local.exec(QStringLiteral("DELETE FROM car_latest WHERE car_id = ?"), { lost },
                QStringLiteral("moving the visits"))
            || !local.exec(QStringLiteral("DELETE FROM cars WHERE id = ?"), { lost }, QStringLiteral("moving the car")))
            return false;
        // Notices are given only when the lost car really was in the file and a list was passed;
        // takeCar passes none.
        if (mine && notices) {
            const QString plate = car.value(QStringLiteral("plate")).toString();
            notices->append(QStringLiteral("%1 was added on another laptop too: this laptop's visits of it go "
                                           "to that car")
                                .arg(plate));
            // The winner already has the visits; only differing details earn a second notice and a
            // stored copy of the laptop's version.
            if (!sameDetails(*mine, car)) {
                const QString message
                    = QStringLiteral("%1: changed on another laptop; the details entered on this laptop were "
                                     "not kept: %2")
                          .arg(plate, differences(*mine, car));
                notices->append(message);
                // seq 0 (pullCars and takeCar, which have no outbox line) becomes the negative
                // current time, which cannot clash with positive outbox seqs. DO NOTHING keeps the
                // first conflict recorded for a seq when a line is sent again.
                if (!local.exec(QStringLiteral("INSERT INTO sync_conflicts (seq, car_id, at, message, details) "
                                               "VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                        { seq ? QVariant(seq) : QVariant(-nowMs()), id, nowMs(), message, detailsJson(*mine) },
                        QStringLiteral("keeping the refused details")))
                    return false;
            }
        }
    }
    // Runs on both paths; after a fold it rewrites the winner's row once more, which is harmless.
    if (!local.upsert(QStringLiteral("cars"), car))
        return false;
    // The winner's latest image is rebuilt from its visits, now including the ones moved over from
    // the lost car.
    return refreshLatest(local.db, id, local.error);
}

// The car of the laptop's file whose plate the server's car has, other than that car.
bool clashingCar(Db &local, const Row &car, QString *other)
{
    // Matches on the server car's plate_key but excludes its id; the file's own car with the same
    // id is not a clash, since the upsert in takeCarRow replaces it in place. Sets `other` to ""
    // when there is none.
    QSqlQuery q;
    if (!local.exec(QStringLiteral("SELECT id FROM cars WHERE plate_key = ? AND id <> ?"),
            { car.value(QStringLiteral("plate_key")), car.value(QStringLiteral("id")) }, QStringLiteral("reading cars"),
            &q))
        return false;
    *other = q.next() ? q.value(0).toString() : QString();
    return true;
}

// Sends outbox lines: each reads its row from the laptop's file as it stands now and puts it on
// the server unless the server holds it; what a row names (its car, its visit, its images) is
// put there first when missing.
class Sender {
public:
    // `notices` must not be null, since saveCar appends to it directly; sendLines always passes
    // its result's list.
    Sender(QSqlDatabase &local, QSqlDatabase &server, QStringList *notices, QString *error)
        : m_local { local, error }
        , m_server { server, error }
        , m_notices(notices)
    {
    }

    // Returning true lets sendLines delete the line; false leaves it for the batch's rollback and
    // the one-by-one retry.
    bool send(const Line &line)
    {
        // Kept so that conflicts recorded while this line is sent are keyed by its seq.
        m_seq = line.seq;
        if (line.kind == QLatin1String("image"))
            return ensureImage(line.ref);
        // An empty id from ensureCar means either that the car has left the file (no error, so the
        // line is done) or a failure (error set). This relies on the shared error being empty when
        // the line starts.
        if (line.kind == QLatin1String("car.add"))
            return !ensureCar(line.ref).isEmpty() || m_error().isEmpty();
        if (line.kind == QLatin1String("car.save"))
            return saveCar(line.ref, line.base.toLongLong(), line.at);
        if (line.kind == QLatin1String("visit.add"))
            return ensureVisit(line.ref);
        if (line.kind == QLatin1String("visit.car"))
            return moveVisit(line.ref);
        if (line.kind == QLatin1String("visit.end"))
            return endVisit(line.ref);
        if (line.kind == QLatin1String("entry"))
            return sendChild(QStringLiteral("entries"), line.ref);
        if (line.kind == QLatin1String("event"))
            return sendChild(QStringLiteral("events"), line.ref);
        if (line.kind == QLatin1String("report"))
            return sendChild(QStringLiteral("reports"), line.ref);
        if (line.kind == QLatin1String("import"))
            return sendPlain(QStringLiteral("imports"), line.ref);
        // Returning true also removes such lines from the outbox.
        return true; // a line of a later program: nothing this one can send
    }

private:
    // The error text shared by both connections; empty when no string was given.
    QString m_error() const { return m_local.error ? *m_local.error : QString(); }

    // Reads the row now, not when the line was written, so the server gets its current state. A
    // row deleted since is skipped, and a row the server holds is left as it is by insert's DO
    // NOTHING.
    bool sendPlain(const QString &table, const QString &key)
    {
        bool failed = false;
        const std::optional<Row> row = m_local.read(table, key, &failed);
        if (failed)
            return false;
        if (!row)
            return true; // no longer in the file: nothing to send
        bool inserted = false;
        return m_server.insert(table, *row, &inserted);
    }

    // An empty hash is a visit or event without that image. The existence check runs first, so the
    // image's bytes are read from the file only when the server lacks them.
    bool ensureImage(const QString &hash)
    {
        if (hash.isEmpty())
            return true;
        bool failed = false;
        if (m_server.has(QStringLiteral("images"), hash, &failed))
            return true;
        return !failed && sendPlain(QStringLiteral("images"), hash);
    }

    // The id the server knows the laptop's car by (its own, or the car of the same plate that
    // another laptop put there first); empty when the car is not in the file or on error.
    QString ensureCar(const QString &carId)
    {
        // A visit or car.add line without a car needs nothing.
        if (carId.isEmpty())
            return {};
        // A car folded earlier resolves to the server's id, so it is neither re-sent under its old
        // id nor matched again by plate.
        const QString id = carAlias(m_local.db, carId);
        bool failed = false;
        if (m_server.has(QStringLiteral("cars"), id, &failed))
            return id;
        if (failed)
            return {};
        const std::optional<Row> car = m_local.read(QStringLiteral("cars"), id, &failed);
        // Covers both a car gone from the file and a failed read; in the second case the error is
        // already set.
        if (!car)
            return {};
        bool inserted = false;
        if (!m_server.insert(QStringLiteral("cars"), *car, &inserted))
            return {};
        // Inserted under the laptop's id: the server now knows the car by the same id.
        if (inserted)
            return id;
        // Not inserted and not there by its id: another laptop's car has the plate.
        QSqlQuery q;
        if (!m_server.exec(QStringLiteral("SELECT * FROM cars WHERE plate_key = ?"),
                { car->value(QStringLiteral("plate_key")) }, QStringLiteral("reading cars"), &q))
            return {};
        // Nothing inserted, and no server car with the id or the plate: the conflict came from
        // some other unique column.
        if (!q.next()) {
            if (m_local.error)
                *m_local.error = QStringLiteral("the server refused the car %1")
                                     .arg(car->value(QStringLiteral("plate")).toString());
            return {};
        }
        const Row winner = rowFrom(q);
        // The laptop's car (lost = id) is folded into the server's, and its visits take the
        // server's id.
        if (!takeCarRow(m_local, winner, id, m_seq, m_notices))
            return {};
        return winner.value(QStringLiteral("id")).toString();
    }

    // `base` is the version the laptop edited from. When the server still holds that version,
    // nobody else has saved since, and the laptop's row replaces the server's under a version
    // check; otherwise the server's row wins, and the laptop's details are kept only as a
    // conflict. Example: the laptop edits from version 3 and the server is still at 3, so "UPDATE
    // … WHERE id = ? AND version = 3" changes one row.
    bool saveCar(const QString &carId, qint64 base, qint64 at)
    {
        const QString id = carAlias(m_local.db, carId);
        bool failed = false;
        const std::optional<Row> mine = m_local.read(QStringLiteral("cars"), id, &failed);
        if (failed)
            return false;
        // The car has left the file since the line was written: nothing to send.
        if (!mine)
            return true;
        const std::optional<Row> theirs = m_server.read(QStringLiteral("cars"), id, &failed);
        if (failed)
            return false;
        // The server has never had this car, so the whole current row goes as an add.
        if (!theirs)
            return !ensureCar(id).isEmpty();
        if (sameDetails(*mine, *theirs))
            return true; // sent before, or the same details saved on both laptops
        // Compared with `base` only; the laptop's own version column is copied in the update
        // below.
        const qint64 serverVersion = theirs->value(QStringLiteral("version")).toLongLong();
        QString refusal;
        if (serverVersion == base) {
            QSqlQuery q;
            // Another server car already holding the new plate would break the plate's uniqueness;
            // the save is refused with a reason instead.
            if (!m_server.exec(QStringLiteral("SELECT plate FROM cars WHERE plate_key = ? AND id <> ?"),
                    { mine->value(QStringLiteral("plate_key")), id }, QStringLiteral("reading cars"), &q))
                return false;
            if (!q.next()) {
                QStringList sets;
                QVariantList binds;
                // Every column except id and created_at is set from the laptop's row, including
                // version, plate_key and search_text.
                for (const QString &c : mine->columns) {
                    if (c == QLatin1String("id") || c == QLatin1String("created_at"))
                        continue;
                    sets << c + QStringLiteral(" = ?");
                    binds << mine->value(c);
                }
                binds << id << base;
                QSqlQuery up;
                if (!m_server.exec(QStringLiteral("UPDATE cars SET %1 WHERE id = ? AND version = ?")
                                       .arg(sets.join(QLatin1String(", "))),
                        binds, QStringLiteral("saving the car"), &up))
                    return false;
                // Zero rows means the version changed between the read above and this update.
                if (up.numRowsAffected() == 1)
                    return true;
                // Saved by another laptop this instant: read it again below.
            } else {
                refusal = QStringLiteral("the plate %1 is another car's").arg(q.value(0).toString());
            }
        }
        // The server's row as it stands, used for the message and taken into the file. When it
        // cannot be read, the line fails.
        std::optional<Row> now = m_server.read(QStringLiteral("cars"), id, &failed);
        if (!now)
            return false;
        // A customer forgotten on this laptop is forgotten on the server too, whatever else
        // another laptop changed.
        const bool forgotten = mine->value(QStringLiteral("customer_name")).toString().isEmpty()
            && mine->value(QStringLiteral("customer_phone")).toString().isEmpty();
        // Blanked on the server with version + 1 and changed_at now, and search_text rebuilt so
        // the customer can no longer be found by name.
        if (forgotten
            && (!now->value(QStringLiteral("customer_name")).toString().isEmpty()
                || !now->value(QStringLiteral("customer_phone")).toString().isEmpty())) {
            now->set(QStringLiteral("customer_name"), QString(QLatin1String("")));
            now->set(QStringLiteral("customer_phone"), QString(QLatin1String("")));
            now->set(QStringLiteral("search_text"), searchText(*now));
            now->set(QStringLiteral("version"), now->value(QStringLiteral("version")).toLongLong() + 1);
            now->set(QStringLiteral("changed_at"), nowMs());
            if (!m_server.exec(QStringLiteral("UPDATE cars SET customer_name = '', customer_phone = '',"
                                              " search_text = ?, version = ?, changed_at = ? WHERE id = ?"),
                    { now->value(QStringLiteral("search_text")), now->value(QStringLiteral("version")),
                        now->value(QStringLiteral("changed_at")), id },
                    QStringLiteral("forgetting the customer")))
                return false;
            // If blanking the customer was the whole difference, no notice is needed: the file
            // just takes the server's row.
            if (sameDetails(*mine, *now))
                return takeCarRow(m_local, *now, {}, m_seq, m_notices);
        }
        const QString plate = now->value(QStringLiteral("plate")).toString();
        // The laptop's save time, taken from the line's `at`, shown in local time.
        const QString when
            = QDateTime::fromMSecsSinceEpoch(at).toLocalTime().toString(QStringLiteral("d MMM yyyy HH:mm"));
        // Two wordings: a plate refused on the server, or the server's details changed by another
        // laptop, which lists the differences.
        const QString message = refusal.isEmpty()
            ? QStringLiteral("%1: changed on another laptop; the details saved on this laptop on %2 were not "
                             "sent: %3")
                  .arg(plate, when, differences(*mine, *now))
            : QStringLiteral("%1: the details saved on this laptop on %2 were not sent: %3").arg(plate, when, refusal);
        m_notices->append(message);
        // The laptop's refused details are stored as JSON under this line's seq; DO NOTHING keeps
        // the first record if the line is sent again.
        if (!m_local.exec(QStringLiteral("INSERT INTO sync_conflicts (seq, car_id, at, message, details) VALUES "
                                         "(?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                { m_seq, id, nowMs(), message, detailsJson(*mine) }, QStringLiteral("keeping the refused details")))
            return false;
        // The server's row replaces the laptop's, so the laptop's edits remain only in
        // sync_conflicts; an empty `lost` means no fold.
        return takeCarRow(m_local, *now, {}, m_seq, m_notices);
    }

    // The visit on the server with what it names; its car's latest image refreshed there.
    bool ensureVisit(const QString &visitId)
    {
        bool failed = false;
        if (m_server.has(QStringLiteral("visits"), visitId, &failed))
            return true;
        if (failed)
            return false;
        // A visit no longer in the file, with no failure, counts as sent.
        std::optional<Row> visit = m_local.read(QStringLiteral("visits"), visitId, &failed);
        if (!visit)
            return !failed;
        // Sends its car and images first and may change car_id to the server's id, both here and
        // in the file.
        if (!prepareVisit(*visit))
            return false;
        bool inserted = false;
        // The car_latest row is refreshed on the server with the car id as the server knows it.
        return m_server.insert(QStringLiteral("visits"), *visit, &inserted)
            && refreshLatest(m_server.db, visit->value(QStringLiteral("car_id")).toString(), m_server.error);
    }

    // The visit's car and images on the server; the car's id as the server knows it.
    bool prepareVisit(Row &visit)
    {
        // A visit without a car has no car to send; only its images follow.
        const QString car = visit.value(QStringLiteral("car_id")).toString();
        if (!car.isEmpty()) {
            const QString serverCar = ensureCar(car);
            if (serverCar.isEmpty())
                return false;
            // The car was folded into another laptop's car. The visit is pointed at that car in
            // the file as well, so later lines and the local car_latest agree with the server.
            if (serverCar != car) {
                visit.set(QStringLiteral("car_id"), serverCar);
                if (!m_local.exec(QStringLiteral("UPDATE visits SET car_id = ? WHERE id = ?"),
                        { serverCar, visit.value(QStringLiteral("id")) }, QStringLiteral("moving the visit")))
                    return false;
            }
        }
        // left_hash or found_hash may be empty; ensureImage skips those.
        return ensureImage(visit.value(QStringLiteral("found_hash")).toString())
            && ensureImage(visit.value(QStringLiteral("left_hash")).toString());
    }

    bool moveVisit(const QString &visitId) { return updateVisit(visitId, true); }
    bool endVisit(const QString &visitId) { return updateVisit(visitId, false); }

    // `car` is true for visit.car lines and false for visit.end lines. If the server lacks the
    // visit, ensureVisit sends its whole current row, which already holds the change.
    bool updateVisit(const QString &visitId, bool car)
    {
        bool failed = false;
        QSqlQuery q;
        if (!m_server.exec(QStringLiteral("SELECT car_id FROM visits WHERE id = ?"), { visitId },
                QStringLiteral("reading visits"), &q))
            return false;
        if (!q.next())
            return ensureVisit(visitId);
        // The car the server had for the visit before this change.
        const QString before = q.value(0).toString();
        std::optional<Row> visit = m_local.read(QStringLiteral("visits"), visitId, &failed);
        if (!visit)
            return !failed;
        if (!prepareVisit(*visit))
            return false;
        // The car after prepareVisit, which may be the server's id for a folded car.
        const QString after = visit->value(QStringLiteral("car_id")).toString();
        if (car) {
            if (!m_server.exec(QStringLiteral("UPDATE visits SET car_id = ? WHERE id = ?"),
                    { visit->value(QStringLiteral("car_id")), visitId }, QStringLiteral("moving the visit")))
                return false;
        } else if (!m_server.exec(
                       QStringLiteral("UPDATE visits SET ended_at = ?, left_hash = ?, left_at = ? WHERE id = ?"),
                       { visit->value(QStringLiteral("ended_at")), visit->value(QStringLiteral("left_hash")),
                           visit->value(QStringLiteral("left_at")), visitId },
                       QStringLiteral("ending the visit"))) {
            return false;
        }
        // Both cars' latest images are refreshed, or one when the car did not change. Example: a
        // visit moved from car A to car B refreshes A, which may lose its car_latest row, and then
        // B.
        return (before == after || refreshLatest(m_server.db, before, m_server.error))
            && refreshLatest(m_server.db, after, m_server.error);
    }

    // An entry, event or report: its visit (and an event's image) first.
    bool sendChild(const QString &table, const QString &id)
    {
        // Entries, events and reports name a visit, which must reach the server first.
        bool failed = false;
        const std::optional<Row> row = m_local.read(table, id, &failed);
        if (!row)
            return !failed;
        if (!ensureVisit(row->value(QStringLiteral("visit_id")).toString()))
            return false;
        // Events alone also name an image.
        if (table == QLatin1String("events") && !ensureImage(row->value(QStringLiteral("image_hash")).toString()))
            return false;
        bool inserted = false;
        return m_server.insert(table, *row, &inserted);
    }

    // Wraps the laptop's file.
    Db m_local;
    // Wraps the server connection; both Db values write the same error string.
    Db m_server;
    // The caller's notice list.
    QStringList *m_notices;
    // The seq of the line being sent; 0 before the first send.
    qint64 m_seq = 0;
};

// Lines in seq order, the order the triggers wrote them. On failure it returns no lines with
// local.error set, which sendLines checks.
std::vector<Line> readLines(Db &local, const QString &table, int limit)
{
    std::vector<Line> lines;
    QSqlQuery q;
    if (!local.exec(QStringLiteral("SELECT seq, kind, ref, base, at FROM %1 ORDER BY seq LIMIT ?").arg(table),
            { limit }, QStringLiteral("reading the outbox"), &q))
        return lines;
    while (q.next())
        lines.push_back({ q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3),
            q.value(4).toLongLong() });
    return lines;
}

// Sends lines of `table` (the outbox, or the lines set aside before) until none is left.
DrainResult sendLines(QSqlDatabase &localDb, QSqlDatabase &serverDb, const QString &table, int batch)
{
    // Each round sends up to `batch` lines in one server transaction, and deletes them locally
    // only after the server commits.
    DrainResult r;
    Db local { localDb, &r.error };
    // Marks the connection as lost and returns with the lines still in their table; it keeps an
    // existing error and otherwise takes the server's.
    auto lost = [&] {
        r.connectionLost = true;
        if (r.error.isEmpty())
            r.error = errorText(serverDb.lastError());
        return r;
    };
    // Used only with sync_refused, whose failed lines stay in the table.
    std::set<qint64> setAside; // lines of the lines set aside that failed again this time
    for (;;) {
        // Reads past the lines already set aside. Example: batch 1 with two lines set aside gives
        // LIMIT 3, of which two are dropped and the third is tried.
        std::vector<Line> lines = readLines(local, table, batch + static_cast<int>(setAside.size()));
        if (!r.error.isEmpty())
            return r;
        lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const Line &l) { return setAside.count(l.seq); }),
            lines.end());
        // Nothing left to send (or all remaining lines set aside): done.
        if (lines.empty()) {
            r.ok = true;
            return r;
        }
        // A new Sender each round; its prepared inserts last for this round only.
        Sender sender(localDb, serverDb, &r.notices, &r.error);
        if (!serverDb.transaction()) {
            r.error = errorText(serverDb.lastError());
            return lost();
        }
        bool done = true;
        for (const Line &line : lines)
            if (!sender.send(line)) {
                done = false;
                break;
            }
        // The server commit and the local delete are not one transaction. If the delete fails, the
        // lines are sent again on a later drain, where the existence checks and DO NOTHING inserts
        // find them already there.
        if (done && serverDb.commit()) {
            QVariantList seqs;
            QStringList marks;
            for (const Line &line : lines) {
                seqs << line.seq;
                marks << QStringLiteral("?");
            }
            // Removes exactly the lines of this round, by seq, from the table they were read from.
            if (!local.exec(QStringLiteral("DELETE FROM %1 WHERE seq IN (%2)").arg(table, marks.join(QLatin1Char(','))),
                    seqs, QStringLiteral("emptying the outbox")))
                return r;
            r.sent += static_cast<int>(lines.size());
            r.error.clear();
            continue;
        }
        // A failed line or commit undoes the whole round on the server. A dropped connection stops
        // here with every line kept.
        serverDb.rollback();
        if (!stillConnected(serverDb))
            return lost();
        // One line a transaction, to find the one the server refuses.
        for (const Line &line : lines) {
            // Each line starts with no error, so `why` below describes this line alone.
            r.error.clear();
            if (!serverDb.transaction())
                return lost();
            if (sender.send(line) && serverDb.commit()) {
                if (!local.exec(QStringLiteral("DELETE FROM %1 WHERE seq = ?").arg(table), { line.seq },
                        QStringLiteral("emptying the outbox")))
                    return r;
                ++r.sent;
                continue;
            }
            // Read before the rollback; the Sender's text is preferred, with the server's as a
            // fallback.
            const QString why = r.error.isEmpty() ? errorText(serverDb.lastError()) : r.error;
            serverDb.rollback();
            if (!stillConnected(serverDb))
                return lost();
            // Counts every refusal, including sync_refused lines that fail again.
            ++r.refused;
            // During retryRefused, a line that fails again is not announced or moved; it is
            // skipped for the rest of this call.
            if (table == QLatin1String("sync_refused")) {
                // Told when it was first refused; it stays set aside.
                setAside.insert(line.seq);
                continue;
            }
            // A refused outbox line is announced once, then moved with its reason and time into
            // sync_refused, so later drains stop trying it.
            r.notices << QStringLiteral("the server refused a record (%1 %2): %3; it is kept on this laptop")
                             .arg(line.kind, line.ref, why);
            r.error.clear();
            // The delete names sync_outbox itself, since only outbox lines reach this point.
            if (!local.exec(QStringLiteral("INSERT INTO sync_refused (seq, kind, ref, base, at, refused_at, reason) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                    { line.seq, line.kind, line.ref, line.base, line.at, nowMs(), why },
                    QStringLiteral("setting a line aside"))
                || !local.exec(QStringLiteral("DELETE FROM sync_outbox WHERE seq = ?"), { line.seq },
                    QStringLiteral("setting a line aside")))
                return r;
        }
        // The round is over: refused lines were set aside and the rest were sent, so the loop
        // reads the next lines.
        r.error.clear();
    }
}

// The columns of a table, as the connection sees them.
bool tableRows(Db &from, const QString &table, QSqlQuery *q)
{
    // Ordered by key so that a copy walks each table in a stable order.
    return from.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, keyOf(table)), {},
        QStringLiteral("reading %1").arg(table), q);
}

} // namespace

// ---- the server -----------------------------------------------------------------------------------

ServerOpen openServerDatabase(const RecordsLocation &location, const QString &connection)
{
    // `reached` separates "cannot connect" from "connected but unusable" (no version, too new,
    // failed migration).
    ServerOpen r;
    // Without the driver, addDatabase would give an invalid connection; the check reports the
    // missing driver instead.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        r.error = QStringLiteral("Qt's PostgreSQL driver is missing (Debian package libqt6sql6-psql)");
        return r;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    location.applyTo(db);
    if (!db.open()) {
        r.error = QStringLiteral("%1 cannot be reached: %2").arg(location.describe(), errorText(db.lastError()));
        return r;
    }
    r.reached = true;
    // pg_advisory_lock waits until no other connection holds the key. It is held across
    // readVersion and migrate, so two laptops never migrate the same server at once.
    Db run { db, &r.error };
    // Laptops that reach an empty or older database at once make or bring up its schema one after
    // the other; the lock is the connection's and goes with it.
    if (!run.exec(
            QStringLiteral("SELECT pg_advisory_lock(?)"), { SchemaLockKey }, QStringLiteral("locking the schema")))
        return r;
    QString why;
    // -1 means tables without a version row, or a version that cannot be read.
    const int version = schema::readVersion(db, &why);
    if (version < 0) {
        r.error = QStringLiteral("%1: %2").arg(location.describe(), why);
    } else if (version > SchemaVersion) {
        r.newer = true;
        r.version = version;
        r.error = QStringLiteral("the records on %1 are of a newer version (%2) than this program knows (%3); they are "
                                 "left as they are: use a newer Kelvane")
                      .arg(location.describe())
                      .arg(version)
                      .arg(SchemaVersion);
    } else if (!schema::migrate(db, SchemaVersion, &why)) {
        // Migrations that succeeded before the failing one stay applied.
        r.error = QStringLiteral("%1: %2").arg(location.describe(), why);
    } else {
        // The server is now at exactly this program's version.
        r.version = SchemaVersion;
        r.ok = true;
    }
    {
        // The result of the unlock is not checked; the lock also goes when the connection closes.
        QSqlQuery unlock(db);
        unlock.prepare(QStringLiteral("SELECT pg_advisory_unlock(?)"));
        unlock.addBindValue(SchemaLockKey);
        unlock.exec();
    }
    // A failed open closes the connection, which also drops the lock.
    if (!r.ok)
        db.close();
    return r;
}

// ---- the outbox -----------------------------------------------------------------------------------

bool prepareOutbox(QSqlDatabase &local, QString *error)
{
    // IF NOT EXISTS makes this repeatable on every open of the file.
    Db db { local, error };
    // sync_outbox's AUTOINCREMENT never reuses a seq, even after lines are deleted, so
    // sync_refused and sync_conflicts rows keyed by a seq never collide with a later line.
    for (const char *sql : {
             "CREATE TABLE IF NOT EXISTS sync_outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,"
             " ref TEXT NOT NULL, base INTEGER, at INTEGER NOT NULL)",
             "CREATE TABLE IF NOT EXISTS sync_refused (seq INTEGER PRIMARY KEY, kind TEXT NOT NULL, ref TEXT NOT NULL,"
             " base INTEGER, at INTEGER NOT NULL, refused_at INTEGER NOT NULL, reason TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS sync_car_alias (car_id TEXT PRIMARY KEY, now_id TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS sync_conflicts (seq INTEGER PRIMARY KEY, car_id TEXT NOT NULL,"
             " at INTEGER NOT NULL, message TEXT NOT NULL, details TEXT NOT NULL)",
         })
        if (!db.exec(QString::fromLatin1(sql), {}, QStringLiteral("preparing the outbox")))
            return false;
    return true;
}

bool installOutboxTriggers(QSqlDatabase &local, QString *error)
{
    // The temp table and temp triggers belong to this connection only, so this must run on each
    // connection that writes the file. The quiet row is seeded once, with 0, so the triggers fire.
    Db db { local, error };
    if (!db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kelvane_quiet (quiet INTEGER NOT NULL)"), {},
            QStringLiteral("preparing the outbox"))
        || !db.exec(QStringLiteral("INSERT INTO temp.kelvane_quiet (quiet) SELECT 0 WHERE NOT EXISTS "
                                   "(SELECT 1 FROM temp.kelvane_quiet)"),
            {}, QStringLiteral("preparing the outbox")))
        return false;
    // One outbox trigger: its name suffix, when it fires, and the SQL expressions for kind, ref
    // and base.
    struct Trigger {
        const char *name, *when, *kind, *ref, *base;
    };
    // car_save records OLD.version as the base that saveCar compares with the server. The UPDATE
    // OF triggers fire whenever a listed column appears in an update's SET, even when its value
    // does not change.
    const Trigger triggers[] = {
        { "image", "AFTER INSERT ON main.images", "image", "NEW.hash", "NULL" },
        { "car_add", "AFTER INSERT ON main.cars", "car.add", "NEW.id", "NULL" },
        { "car_save", "AFTER UPDATE ON main.cars", "car.save", "NEW.id", "OLD.version" },
        { "visit_add", "AFTER INSERT ON main.visits", "visit.add", "NEW.id", "NULL" },
        { "visit_car", "AFTER UPDATE OF car_id ON main.visits", "visit.car", "NEW.id", "NULL" },
        { "visit_end", "AFTER UPDATE OF ended_at, left_hash, left_at ON main.visits", "visit.end", "NEW.id", "NULL" },
        { "entry", "AFTER INSERT ON main.entries", "entry", "NEW.id", "NULL" },
        { "event", "AFTER INSERT ON main.events", "event", "NEW.id", "NULL" },
        { "report", "AFTER INSERT ON main.reports", "report", "NEW.id", "NULL" },
        { "import", "AFTER INSERT ON main.imports", "import", "NEW.import_key", "NULL" },
    };
    for (const Trigger &t : triggers) {
        // The time expression turns julianday into milliseconds since the Unix epoch: (julianday −
        // the epoch's Julian day) × 86 400 000 ms per day, cast to an integer. The WHEN test reads
        // quiet at every write.
        const QString sql = QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS kelvane_outbox_%1 %2"
                                           " WHEN (SELECT quiet FROM temp.kelvane_quiet) = 0 BEGIN"
                                           " INSERT INTO sync_outbox (kind, ref, base, at) VALUES ('%3', %4, %5,"
                                           " CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)); END")
                                .arg(QLatin1String(t.name), QLatin1String(t.when), QLatin1String(t.kind),
                                    QLatin1String(t.ref), QLatin1String(t.base));
        // Each trigger is created only if missing, so an existing trigger of the same name is kept
        // as it is.
        if (!db.exec(sql, {}, QStringLiteral("preparing the outbox")))
            return false;
    }
    return true;
}

bool setQuiet(QSqlDatabase &local, bool quiet)
{
    // While quiet is 1, no outbox trigger fires on this connection, so writes leave no line. Fails
    // if installOutboxTriggers has not created the temp table.
    QSqlQuery q(local);
    q.prepare(QStringLiteral("UPDATE temp.kelvane_quiet SET quiet = ?"));
    q.addBindValue(quiet ? 1 : 0);
    return q.exec();
}

int waitingCount(QSqlDatabase &local)
{
    QSqlQuery q(local);
    // -1 on failure, so the caller can tell a failure from an empty outbox (0).
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

int refusedCount(QSqlDatabase &local)
{
    QSqlQuery q(local);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sync_refused")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

QString carAlias(const QSqlDatabase &local, const QString &carId)
{
    // An empty id stays empty and is never looked up.
    if (carId.isEmpty())
        return carId;
    QSqlQuery q(local);
    q.prepare(QStringLiteral("SELECT now_id FROM sync_car_alias WHERE car_id = ?"));
    q.addBindValue(carId);
    // One lookup suffices, because takeCarRow re-points older aliases to the newest winner. With
    // no alias, or a failed query, the id itself is returned.
    if (q.exec() && q.next())
        return q.value(0).toString();
    return carId;
}

bool stillConnected(QSqlDatabase &db)
{
    // isOpen alone does not show a dropped server; the "SELECT 1" round trip does.
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT 1")) && q.next();
}

DrainResult drain(QSqlDatabase &local, QSqlDatabase &server, int batch)
{
    // Up to `batch` lines per server transaction.
    return sendLines(local, server, QStringLiteral("sync_outbox"), batch);
}

DrainResult retryRefused(QSqlDatabase &local, QSqlDatabase &server)
{
    // A batch of 1 gives each refused line its own transaction from the start.
    return sendLines(local, server, QStringLiteral("sync_refused"), 1);
}

// ---- the server's cars into the laptop's file ------------------------------------------------------

PullResult pullCars(QSqlDatabase &localDb, QSqlDatabase &serverDb)
{
    // Only server cars whose version differs from the file's, in either direction, or that the
    // file lacks are fetched. The file's cars absent from the server are left alone.
    PullResult r;
    Db local { localDb, &r.error };
    Db server { serverDb, &r.error };
    std::map<QString, qint64> mine;
    QSqlQuery q;
    if (!local.exec(QStringLiteral("SELECT id, version FROM cars"), {}, QStringLiteral("reading cars"), &q))
        return r;
    while (q.next())
        mine[q.value(0).toString()] = q.value(1).toLongLong();
    QSqlQuery s;
    if (!server.exec(
            QStringLiteral("SELECT id, version FROM cars"), {}, QStringLiteral("reading the server's cars"), &s))
        return r;
    QStringList wanted;
    while (s.next()) {
        const auto it = mine.find(s.value(0).toString());
        if (it == mine.end() || it->second != s.value(1).toLongLong())
            wanted << s.value(0).toString();
    }
    if (wanted.isEmpty()) {
        r.ok = true;
        return r;
    }
    // Every car is taken in one local transaction, so a failure leaves the file as it was; r.cars
    // is reset to 0 then.
    if (!localDb.transaction()) {
        r.error = errorText(localDb.lastError());
        return r;
    }
    // For each server car, a different file car with the same plate is folded into it. seq 0 keys
    // any conflict rows by negative time.
    auto take = [&](QSqlQuery &rows) {
        while (rows.next()) {
            const Row car = rowFrom(rows);
            QString other;
            if (!clashingCar(local, car, &other) || !takeCarRow(local, car, other, 0, &r.notices))
                return false;
            ++r.cars;
        }
        return true;
    };
    bool ok = true;
    // A few cars one by one; many (the first time) in one read of them all.
    if (wanted.size() <= 100) {
        for (const QString &id : wanted) {
            QSqlQuery rows;
            if (!server.exec(QStringLiteral("SELECT * FROM cars WHERE id = ?"), { id },
                    QStringLiteral("reading the server's cars"), &rows)
                || !take(rows)) {
                ok = false;
                break;
            }
        }
    } else {
        const std::set<QString> set(wanted.begin(), wanted.end());
        QSqlQuery rows;
        ok = server.exec(QStringLiteral("SELECT * FROM cars"), {}, QStringLiteral("reading the server's cars"), &rows);
        while (ok && rows.next()) {
            // Column 0 is taken as the id, the value the set holds.
            if (!set.count(rows.value(0).toString()))
                continue;
            const Row car = rowFrom(rows);
            QString other;
            ok = clashingCar(local, car, &other) && takeCarRow(local, car, other, 0, &r.notices);
            r.cars += ok ? 1 : 0;
        }
    }
    if (!ok || !localDb.commit()) {
        if (r.error.isEmpty())
            r.error = errorText(localDb.lastError());
        localDb.rollback();
        r.cars = 0;
        return r;
    }
    r.ok = true;
    return r;
}

// Takes one server car into the file with no notices, in its own local transaction.
bool takeCar(QSqlDatabase &localDb, QSqlDatabase &serverDb, const QString &carId, QString *error)
{
    Db local { localDb, error };
    Db server { serverDb, error };
    bool failed = false;
    const std::optional<Row> car = server.read(QStringLiteral("cars"), carId, &failed);
    if (!car) {
        // "not in the records" is written only when the read succeeded and found nothing.
        if (!failed && error)
            *error = QStringLiteral("the car is not in the records");
        return false;
    }
    if (!localDb.transaction()) {
        if (error)
            *error = errorText(localDb.lastError());
        return false;
    }
    QString other;
    if (!clashingCar(local, *car, &other) || !takeCarRow(local, *car, other, 0, nullptr) || !localDb.commit()) {
        localDb.rollback();
        return false;
    }
    return true;
}

// ---- a laptop's records into a server ----------------------------------------------------------------

CopyResult copyAll(
    QSqlDatabase &fromDb, QSqlDatabase &toDb, const std::function<void(const QString &)> &starting, int batch)
{
    // Copies the file's tables to the server in dependency order, committing every `batch` rows.
    // The file itself is only read.
    CopyResult r;
    Db from { fromDb, &r.error };
    Db to { toDb, &r.error };
    // Filled only for cars whose plate another server car already holds; visits are rewritten
    // through it.
    std::map<QString, QString> carIds; // the file's car id -> the server's, where they differ
    // Holds server-side ids, after any rewrite.
    std::set<QString> cars; // cars whose visits were copied: their latest image is refreshed
    // Rows written in the open transaction; 0 means none is open.
    int pending = 0;
    // Opens a transaction only when none is open.
    auto begin = [&] {
        if (pending == 0 && !toDb.transaction()) {
            r.error = errorText(toDb.lastError());
            return false;
        }
        return true;
    };
    // Commits once `batch` rows are pending, or whenever rows are pending if `force` is true.
    // Example: with batch 500, the 500th row commits and row 501 opens a new transaction. pending
    // is reset before the commit, so a failed commit is not rolled back twice by fail.
    auto commit = [&](bool force) {
        if (pending == 0 || (!force && pending < batch))
            return true;
        pending = 0;
        if (toDb.commit())
            return true;
        r.error = errorText(toDb.lastError());
        toDb.rollback();
        return false;
    };
    // Rolls back only an open transaction; rows committed earlier stay on the server.
    auto fail = [&] {
        if (pending > 0)
            toDb.rollback();
        return r;
    };
    // Images come first, then cars, then visits that name both, and then the rows that name a
    // visit.
    for (const QString &table :
        { QStringLiteral("images"), QStringLiteral("cars"), QStringLiteral("visits"), QStringLiteral("entries"),
            QStringLiteral("events"), QStringLiteral("reports"), QStringLiteral("imports") }) {
        if (starting)
            starting(table);
        // Creates the table's counts even when it has no rows.
        CopyCounts &counts = r.tables[table];
        QSqlQuery q;
        if (!tableRows(from, table, &q))
            return fail();
        while (q.next()) {
            Row row = rowFrom(q);
            if (!begin())
                return fail();
            if (table == QLatin1String("visits")) {
                const QString car = row.value(QStringLiteral("car_id")).toString();
                // A car matched by plate earlier in this run gives its visits the server's id.
                if (const auto it = carIds.find(car); it != carIds.end())
                    row.set(QStringLiteral("car_id"), it->second);
                // Visits without a car are not added to the refresh set.
                if (!car.isEmpty())
                    cars.insert(row.value(QStringLiteral("car_id")).toString());
            }
            bool inserted = false;
            if (!to.insert(table, row, &inserted))
                return fail();
            ++pending;
            // Not inserted: the row was there already, or, for a car only, its plate belongs to
            // another server car.
            if (inserted) {
                ++counts.added;
            } else if (table == QLatin1String("cars")) {
                const QString id = row.value(QStringLiteral("id")).toString();
                bool failed = false;
                // Present under its own id: counted, and visits keep the id.
                if (to.has(table, id, &failed)) {
                    ++counts.present;
                } else {
                    if (failed)
                        return fail();
                    QSqlQuery other;
                    if (!to.exec(QStringLiteral("SELECT id FROM cars WHERE plate_key = ?"),
                            { row.value(QStringLiteral("plate_key")) }, QStringLiteral("reading cars"), &other)
                        || !other.next()) {
                        if (r.error.isEmpty())
                            r.error = QStringLiteral("the server refused the car %1")
                                          .arg(row.value(QStringLiteral("plate")).toString());
                        return fail();
                    }
                    // From here on, the file's car id stands for the server's car with that plate.
                    carIds[id] = other.value(0).toString();
                    ++r.carsMatchedByPlate;
                    r.notices << QStringLiteral("%1 is on the server already as another car: its visits go to that car")
                                     .arg(row.value(QStringLiteral("plate")).toString());
                }
            } else {
                ++counts.present;
            }
            if (!commit(false))
                return fail();
        }
        if (!commit(true))
            return fail();
    }
    // Refreshed for every car a copied visit names, whether the visit was added or present; these
    // refreshes are batched like rows.
    for (const QString &car : cars) {
        if (!begin() || !refreshLatest(toDb, car, &r.error))
            return fail();
        ++pending;
        if (!commit(false))
            return fail();
    }
    if (!commit(true))
        return fail();
    r.ok = true;
    return r;
}

// ---- each car's latest image ----------------------------------------------------------------------

bool refreshLatest(QSqlDatabase &database, const QString &carId, QString *error)
{
    // A visit without a car has no latest image to refresh.
    if (carId.isEmpty())
        return true;
    // On PostgreSQL the row lock below lasts until the caller's transaction ends, such as a drain
    // round.
    Db db { database, error };
    // On a shared server two laptops may refresh one car at once: one after the other.
    if (isPostgres(database)
        && !db.exec(QStringLiteral("SELECT id FROM cars WHERE id = ? FOR UPDATE"), { carId },
            QStringLiteral("reading the car")))
        return false;
    // As the records keep it: the latest visit with an image, and a copy of the image's bytes.
    QSqlQuery q;
    // The image is left_hash when set, otherwise found_hash. Ties on started_at are broken by the
    // higher id, so the choice is stable.
    if (!db.exec(QStringLiteral("SELECT v.id, v.started_at, v.hw_rev, v.sw_rev, i.hash, i.bytes FROM visits v"
                                " JOIN images i ON i.hash = COALESCE(v.left_hash, v.found_hash)"
                                " WHERE v.car_id = ? ORDER BY v.started_at DESC, v.id DESC LIMIT 1"),
            { carId }, QStringLiteral("reading visits"), &q))
        return false;
    // No visit of the car has an image, so its car_latest row is removed.
    if (!q.next())
        return db.exec(QStringLiteral("DELETE FROM car_latest WHERE car_id = ?"), { carId },
            QStringLiteral("writing the car's latest image"));
    QVariantList binds { carId };
    // The six selected columns bind in order to visit_id, at, hw_rev, sw_rev, image_hash and
    // image; boundValue keeps empty bytes from binding as NULL.
    for (int i = 0; i < 6; ++i)
        binds << boundValue(q, i);
    // The upsert replaces every field of an existing row, so no part of an older choice remains.
    return db.exec(
        QStringLiteral("INSERT INTO car_latest (car_id, visit_id, at, hw_rev, sw_rev, image_hash, image)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (car_id) DO UPDATE SET"
                       " visit_id = excluded.visit_id, at = excluded.at, hw_rev = excluded.hw_rev,"
                       " sw_rev = excluded.sw_rev, image_hash = excluded.image_hash, image = excluded.image"),
        binds, QStringLiteral("writing the car's latest image"));
}

} // namespace kelvane::records::sync
