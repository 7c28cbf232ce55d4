/*
 * Keeps car records: cars, their visits, each visit's journal entries, events and report PDFs, and
 * the parameter images they refer to. They live either in a local SQLite file or, when opened with
 * a server address, in SharedRecords, to which most public calls hand over. Impl holds the
 * connection name, the open flag and the last error, which calls clear and set. Images are stored
 * once under their SHA-256 hash. car_latest keeps each car's newest image so that recognise can
 * match an image read from a controller. Imports are remembered by a content hash, so importing
 * the same content again adds nothing.
 */
#include "CarRecords.h"

#include "Defaults.h"
#include "ImageCompare.h"
#include "JournalFile.h"
#include "JournalPolicy.h"
#include "ParameterFile.h"
#include "RecordsLocation.h"
#include "RecordsSchema.h"
#include "RecordsSync.h"
#include "SharedRecords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sys/stat.h>

namespace kelvane::records {

namespace {

// Imported entries and visits get ids made from what they are, so that taking the same entry in
// twice (from two rotated parts of one journal) keeps it once.
const QUuid ImportNamespace(QStringLiteral("{7d3f6c9e-2b1a-4c8e-9f57-1e0b6a2d4c31}"));

// A journal file larger than this is not a journal the program wrote (it never wrote parts this large).
constexpr qint64 JournalImportLimit = JournalFile::DefaultReadLimit;

// A random UUID without braces. It is used as the id of cars, visits, entries, events and reports,
// and in the connection name.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A name-based UUID: the same bytes always give the same id. Imports rely on this to meet an entry
// or visit they already stored.
QString idFor(const QByteArray &what)
{
    return QUuid::createUuidV5(ImportNamespace, what).toString(QUuid::WithoutBraces);
}

// An invalid time stands for now, so ms({}) is the current UTC time in milliseconds since the
// epoch.
qint64 ms(const QDateTime &t)
{
    return (t.isValid() ? t : QDateTime::currentDateTimeUtc()).toMSecsSinceEpoch();
}

QDateTime fromMs(const QVariant &v)
{
    // A NULL column gives an invalid QDateTime, for example the ended_at of a visit that is still
    // open.
    if (v.isNull())
        return {};
    return QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

QVariant nullText()
{
    // A null QVariant typed as QString. bindValue passes it through, so the column gets SQL NULL.
    return QVariant(QMetaType::fromType<QString>());
}

// Binds the next value; a QString that was never set is bound as empty text (NOT NULL columns),
// only a typed null (nullText()) as NULL.
void bindValue(QSqlQuery &q, const QVariant &v)
{
    // A variant holding a null QString (for example a CarDetails field never set) is bound as ""
    // for NOT NULL columns. A variant that is itself null, such as nullText(), falls to the else
    // branch and stays NULL.
    if (v.typeId() == QMetaType::QString && !v.isNull() && v.toString().isNull())
        q.addBindValue(QString::fromLatin1(""));
    else
        q.addBindValue(v);
}

QVariant textOrNull(const QString &s)
{
    // An empty text becomes NULL. For example, a visit without a car gets car_id NULL, which is
    // what unassignedVisits selects on.
    return s.isEmpty() ? nullText() : QVariant(s);
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray imageArray(const ImageBytes &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.data()), ImageSize);
}

std::optional<ImageBytes> imageFrom(const QByteArray &bytes)
{
    // A stored blob of any length other than ImageSize is treated as no image, never padded or
    // cut.
    if (bytes.size() != ImageSize)
        return std::nullopt;
    ImageBytes image {};
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char *>(image.data()));
    return image;
}

// The searchable text of a car: every field a search looks at, lowercased, one a line.
QString searchTextOf(const CarDetails &c)
{
    // Both the normalised plate and the plate as typed go in, so "ab12cd", "AB 12-CD" and the
    // customer's name all match by LIKE on this text.
    return QStringList { normalisePlate(c.plate), c.plate, c.vin, c.customerName, c.make, c.model }
        .join(QLatin1Char('\n'))
        .toLower();
}

// LIKE's own characters taken literally (the statements say ESCAPE '!').
QString likeLiteral(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Each LIKE wildcard and the escape character itself get a '!' before them. Example:
        // "50%_x" becomes "50!%!_x".
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
            out += QLatin1Char('!');
        out += c;
    }
    return out;
}

// ---- an entry's bytes and frames, as stored ------------------------------------------------------
// bytes: per touched byte its offset (2 bytes, high first), the value before and the value after.
// frames: per frame a type byte (0 byte, 1 word, 2 command; +0x80 when the port refused it), the
// byte offset or word index (2 bytes), the value (2 bytes), and for a command its name's length
// and the name.

QByteArray encodeBytes(const std::vector<TouchedByte> &bytes)
{
    QByteArray out;
    // Four bytes per touched byte. An offset below ImageSize always fits in the two bytes written
    // high first.
    out.reserve(static_cast<int>(bytes.size()) * 4);
    for (const TouchedByte &b : bytes) {
        out += char(b.offset >> 8);
        out += char(b.offset & 0xFF);
        out += char(b.before);
        out += char(b.after);
    }
    return out;
}

bool decodeBytes(const QByteArray &in, std::vector<TouchedByte> &out)
{
    // A length that is not a multiple of 4, or any offset at or beyond ImageSize, rejects the
    // whole blob. entryFromRow then drops the entry even though some bytes were already pushed.
    if (in.size() % 4 != 0)
        return false;
    const auto *p = reinterpret_cast<const std::uint8_t *>(in.constData());
    for (int i = 0; i < in.size(); i += 4) {
        const int offset = (p[i] << 8) | p[i + 1];
        if (offset >= ImageSize)
            return false;
        out.push_back({ offset, p[i + 2], p[i + 3] });
    }
    return true;
}

QByteArray encodeFrames(const std::vector<JournalFrame> &frames)
{
    QByteArray out;
    out.reserve(static_cast<int>(frames.size()) * 5);
    for (const JournalFrame &f : frames) {
        // Type code 0, 1 or 2, with 0x80 set when the port refused the frame. Example: a refused
        // word write of index 5 with value 0x1234 is stored as 81 00 05 12 34.
        const int type = f.type == JournalFrame::Type::Byte ? 0 : f.type == JournalFrame::Type::Word ? 1 : 2;
        out += char(type | (f.accepted ? 0 : 0x80));
        out += char(f.index >> 8);
        out += char(f.index & 0xFF);
        out += char(f.value >> 8);
        out += char(f.value & 0xFF);
        if (f.type == JournalFrame::Type::Command) {
            const QByteArray name(commandName(f.command));
            // A command frame is followed by one byte for its name's length and then the name
            // itself.
            out += char(name.size());
            out += name;
        }
    }
    return out;
}

bool decodeFrames(const QByteArray &in, std::vector<JournalFrame> &out)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(in.constData());
    const int n = in.size();
    int i = 0;
    while (i < n) {
        // Every frame needs its five-byte header, so a blob that ends partway through a header
        // fails.
        if (n - i < 5)
            return false;
        JournalFrame f;
        const int type = p[i] & 0x7F;
        f.accepted = (p[i] & 0x80) == 0;
        f.index = (p[i + 1] << 8) | p[i + 2];
        f.value = static_cast<std::uint16_t>((p[i + 3] << 8) | p[i + 4]);
        i += 5;
        if (type == 0) {
            f.type = JournalFrame::Type::Byte;
            // A byte frame must address a byte of the image and carry a value that fits in one
            // byte.
            if (f.index >= ImageSize || f.value > 0xFF)
                return false;
        } else if (type == 1) {
            f.type = JournalFrame::Type::Word;
            if (f.index >= ImageWordCount)
                return false;
        } else if (type == 2) {
            f.type = JournalFrame::Type::Command;
            // The length byte must exist (i < n) and the name must fit in what follows it.
            // Example: n = 8, i = 5, p[5] = 3 gives 8 - 5 - 1 = 2 < 3, so the blob is rejected.
            if (i >= n || n - i - 1 < p[i])
                return false;
            const int len = p[i];
            const auto c = commandFromName(QString::fromLatin1(in.constData() + i + 1, len));
            // A command name this program does not know rejects the whole blob.
            if (!c)
                return false;
            f.command = *c;
            i += 1 + len;
        } else {
            return false;
        }
        out.push_back(f);
    }
    return true;
}

// The columns every entry read takes, in this order, after the visit id.
const char *const EntryColumns = "e.visit_id, e.at, e.action, e.kind, e.state, e.before_known, e.hw_rev, e.sw_rev, "
                                 "e.bytes, e.frames";

std::optional<JournalEntry> entryFromRow(const QSqlQuery &q, int first)
{
    JournalEntry e;
    // Columns first to first+8 follow EntryColumns. Callers pass 1 because column 0 holds the
    // visit id.
    e.time = fromMs(q.value(first));
    e.action = q.value(first + 1).toString();
    const auto kind = entryKindFromName(q.value(first + 2).toString());
    const QString state = q.value(first + 3).toString();
    // A row with an unknown kind or state yields nullopt. The callers skip it and keep reading
    // instead of failing the read.
    if (!kind || (state != QLatin1String("done") && state != QLatin1String("interrupted")))
        return std::nullopt;
    e.kind = *kind;
    e.state = state == QLatin1String("done") ? EntryState::Done : EntryState::Interrupted;
    e.beforeKnown = q.value(first + 4).toInt() != 0;
    e.hardwareRevision = static_cast<std::uint8_t>(q.value(first + 5).toInt());
    e.softwareRevision = static_cast<std::uint8_t>(q.value(first + 6).toInt());
    if (!decodeBytes(q.value(first + 7).toByteArray(), e.bytes)
        || !decodeFrames(q.value(first + 8).toByteArray(), e.frames))
        return std::nullopt;
    return e;
}

const char *const CarColumns = "id, plate, vin, make, model, engine, gas_kit, customer_name, customer_phone, notes, "
                               "version, created_at, changed_at";

CarDetails carFromRow(const QSqlQuery &q)
{
    CarDetails c;
    c.id = q.value(0).toString();
    c.plate = q.value(1).toString();
    c.vin = q.value(2).toString();
    c.make = q.value(3).toString();
    c.model = q.value(4).toString();
    c.engine = q.value(5).toString();
    c.gasKit = q.value(6).toString();
    c.customerName = q.value(7).toString();
    c.customerPhone = q.value(8).toString();
    c.notes = q.value(9).toString();
    // The row's version is what saveCar later checks before it updates.
    c.version = q.value(10).toLongLong();
    c.created = fromMs(q.value(11));
    c.changed = fromMs(q.value(12));
    return c;
}

const char *const VisitColumns
    = "v.id, v.car_id, v.started_at, v.ended_at, v.source, v.port, v.hw_rev, v.sw_rev, v.found_hash, v.left_hash";

Visit visitFromRow(const QSqlQuery &q)
{
    Visit v;
    v.id = q.value(0).toString();
    v.carId = q.value(1).toString();
    v.started = fromMs(q.value(2));
    v.ended = fromMs(q.value(3));
    v.source = q.value(4).toString();
    v.port = q.value(5).toString();
    v.hardwareRevision = q.value(6).toInt();
    v.softwareRevision = q.value(7).toInt();
    v.foundHash = q.value(8).toString();
    v.leftHash = q.value(9).toString();
    return v;
}

const char *const EventColumns = "x.visit_id, x.id, x.at, x.kind, x.detail, x.codes, x.count, x.image_hash";

std::optional<VisitEvent> eventFromRow(const QSqlQuery &q)
{
    VisitEvent e;
    // Column 0 holds the visit id, which fill has already read to find the record.
    e.id = q.value(1).toString();
    e.time = fromMs(q.value(2));
    const auto kind = eventKindFromName(q.value(3).toString());
    if (!kind)
        return std::nullopt;
    e.kind = *kind;
    e.detail = q.value(4).toString();
    const QString codes = q.value(5).toString();
    // Codes are stored joined by newlines (see addEvent). An empty text means no codes, not one
    // empty code.
    if (!codes.isEmpty())
        e.codes = codes.split(QLatin1Char('\n'));
    e.count = q.value(6).toInt();
    e.imageHash = q.value(7).toString();
    return e;
}

// eventKindName indexes this array by the enum's value and eventKindFromName returns the index.
// The order must therefore match EventKind. Names are what the kind column holds, so a renamed
// entry makes existing rows unreadable for eventFromRow.
constexpr const char *EventNames[] = { "restore point", "file loaded", "file saved", "file imported", "faults read",
    "faults erased", "trouble codes read", "trouble codes erased", "adaptation", "service interval" };

} // namespace

// ---- plates and VINs ------------------------------------------------------------------------------

QString normalisePlate(const QString &plate)
{
    // Only letters and digits survive, in capitals: "ab 12-cd" becomes "AB12CD". This key is what
    // plate uniqueness and lookup go by.
    QString out;
    for (const QChar c : plate)
        if (c.isLetterOrNumber())
            out += c.toUpper();
    return out;
}

QString plateProblem(const QString &plate)
{
    const QString key = normalisePlate(plate);
    if (key.isEmpty())
        return QStringLiteral("enter the registration plate");
    // Two limits: 16 letters and digits in the key, and 40 characters of the plate as typed once
    // trimmed.
    if (key.size() > 16)
        return QStringLiteral("the plate is too long");
    if (plate.trimmed().size() > 40)
        return QStringLiteral("the plate is too long");
    return {};
}

QString normaliseVin(const QString &vin)
{
    QString out;
    // Only spaces and hyphens are dropped. Other characters are kept so that vinProblem can report
    // them.
    for (const QChar c : vin.trimmed())
        if (c != QLatin1Char(' ') && c != QLatin1Char('-'))
            out += c.toUpper();
    return out;
}

QString vinProblem(const QString &vin)
{
    const QString v = normaliseVin(vin);
    // An empty VIN is allowed. The checks run in this order: characters, then length, then the
    // letters I, O and Q.
    if (v.isEmpty())
        return {};
    for (const QChar c : v)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return QStringLiteral("a VIN has letters and digits only");
    if (v.size() != 17)
        return QStringLiteral("a VIN has 17 characters");
    for (const QChar c : v)
        if (c == QLatin1Char('I') || c == QLatin1Char('O') || c == QLatin1Char('Q'))
            return QStringLiteral("a VIN has no I, O or Q");
    return {};
}

QString CarDetails::title() const
{
    QStringList what;
    for (const QString &s : { make, model, engine })
        if (!s.trimmed().isEmpty())
            what << s.trimmed();
    const QString p = plate.trimmed();
    // Example: plate "AB12CD" with make "VW" and model "Golf" gives "AB12CD, VW Golf". With none
    // of them filled in, the plate alone.
    return what.isEmpty() ? p : p + QStringLiteral(", ") + what.join(QLatin1Char(' '));
}

QString imageHash(const ImageBytes &image)
{
    return sha256(imageArray(image));
}

const char *eventKindName(EventKind kind)
{
    // There is no range check, so kind must be a valid enumerator.
    return EventNames[static_cast<int>(kind)];
}

std::optional<EventKind> eventKindFromName(const QString &name)
{
    for (int k = 0; k < int(std::size(EventNames)); ++k)
        if (name == QLatin1String(EventNames[k]))
            return static_cast<EventKind>(k);
    return std::nullopt;
}

// ---- the records ----------------------------------------------------------------------------------

struct CarRecords::Impl {
    // Records on a workshop's server: every call is the shared records' (SharedRecords.h).
    std::unique_ptr<SharedRecords> shared;
    // A name unique to this instance, so that several CarRecords objects hold separate Qt
    // connections.
    QString connection;
    QString location;
    QString error;
    // The schema version in use, 0 while closed.
    int version = 0;
    bool open = false;

    // false: this returns the connection open() added, without opening it again.
    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    QSqlQuery prepare(const QString &sql) const
    {
        QSqlQuery q(db());
        // Forward-only: every result here is read once, in order.
        q.setForwardOnly(true);
        q.prepare(sql);
        return q;
    }
    QSqlQuery prepare(const char *sql) const { return prepare(QString::fromLatin1(sql)); }

    bool exec(QSqlQuery &q)
    {
        if (q.exec())
            return true;
        fail(q.lastError().text());
        return false;
    }
    void fail(const QString &message)
    {
        // An empty driver message is replaced with a generic one, so lastError is not empty after
        // a failure that passes through here.
        error = message.trimmed().isEmpty() ? QStringLiteral("the records could not be written") : message.trimmed();
    }
    bool notOpen()
    {
        if (open)
            return false;
        error = QStringLiteral("the car records are not open");
        return true;
    }

    // Runs `body` in a transaction: committed when it returns true, else rolled back.
    template <typename F> bool transaction(F body)
    {
        // When body fails, its rollback keeps the error that body set. A failed commit records the
        // commit error and then rolls back.
        QSqlDatabase d = db();
        if (!d.transaction()) {
            fail(d.lastError().text());
            return false;
        }
        if (!body()) {
            d.rollback();
            return false;
        }
        if (!d.commit()) {
            fail(d.lastError().text());
            d.rollback();
            return false;
        }
        return true;
    }

    bool storeImage(const QByteArray &bytes, const QString &hash)
    {
        // ON CONFLICT DO NOTHING: an image already stored for another visit is kept once, and the
        // statement still succeeds.
        QSqlQuery q = prepare("INSERT INTO images (hash, bytes) VALUES (?, ?) ON CONFLICT (hash) DO NOTHING");
        bindValue(q, hash);
        bindValue(q, bytes);
        return exec(q);
    }

    std::optional<CarDetails> carWhere(const char *column, const QString &value)
    {
        // column is always one of this file's literal column names spliced into the SQL; the value
        // is bound.
        QSqlQuery q = prepare(
            QStringLiteral("SELECT %1 FROM cars WHERE %2 = ?").arg(QLatin1String(CarColumns), QLatin1String(column)));
        bindValue(q, value);
        if (!exec(q) || !q.next())
            return std::nullopt;
        return carFromRow(q);
    }

    // Sets the car's latest image (the latest of its visits that has one) for recognition.
    bool refreshLatest(const QString &carId)
    {
        // An unassigned visit has no car, so it has no car_latest row to keep.
        if (carId.isEmpty())
            return true;
        // The image left takes precedence over the image found. The newest visit wins by
        // started_at, then id. The JOIN skips visits with neither image.
        QSqlQuery q = prepare("SELECT v.id, v.started_at, v.hw_rev, v.sw_rev, i.hash, i.bytes FROM visits v"
                              " JOIN images i ON i.hash = COALESCE(v.left_hash, v.found_hash)"
                              " WHERE v.car_id = ? ORDER BY v.started_at DESC, v.id DESC LIMIT 1");
        bindValue(q, carId);
        if (!exec(q))
            return false;
        // Without any visit that has an image, the car's row is removed, so recognise no longer
        // offers the car.
        if (!q.next()) {
            QSqlQuery del = prepare("DELETE FROM car_latest WHERE car_id = ?");
            bindValue(del, carId);
            return exec(del);
        }
        QSqlQuery up = prepare("INSERT INTO car_latest (car_id, visit_id, at, hw_rev, sw_rev, image_hash, image)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (car_id) DO UPDATE SET"
                               " visit_id = excluded.visit_id, at = excluded.at, hw_rev = excluded.hw_rev,"
                               " sw_rev = excluded.sw_rev, image_hash = excluded.image_hash, image = excluded.image");
        bindValue(up, carId);
        // The six selected columns, in the order of the remaining placeholders: visit, time,
        // revisions, hash, bytes.
        for (int i = 0; i < 6; ++i)
            bindValue(up, q.value(i));
        return exec(up);
    }

    QString carOfVisit(const QString &visitId, bool *found)
    {
        QSqlQuery q = prepare("SELECT car_id FROM visits WHERE id = ?");
        bindValue(q, visitId);
        *found = exec(q) && q.next();
        return *found ? q.value(0).toString() : QString();
    }

    bool insertEntry(const QString &id, const QString &visitId, const JournalEntry &e)
    {
        // seq is the visit's next number, computed in the same statement. Entries with equal times
        // therefore keep their insertion order when reads sort by at, then seq. The final bound
        // visitId feeds the WHERE of that sub-select.
        QSqlQuery q = prepare(
            "INSERT INTO entries (id, visit_id, at, action, kind, state, before_known, hw_rev, sw_rev, bytes, frames,"
            " seq) SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, COALESCE(MAX(seq), 0) + 1 FROM entries WHERE visit_id = ?");
        bindValue(q, id);
        bindValue(q, visitId);
        bindValue(q, ms(e.time));
        bindValue(q, e.action);
        bindValue(q, QString::fromLatin1(entryKindName(e.kind)));
        bindValue(q, e.state == EntryState::Done ? QStringLiteral("done") : QStringLiteral("interrupted"));
        bindValue(q, e.beforeKnown ? 1 : 0);
        bindValue(q, int(e.hardwareRevision));
        bindValue(q, int(e.softwareRevision));
        bindValue(q, encodeBytes(e.bytes));
        bindValue(q, encodeFrames(e.frames));
        bindValue(q, visitId);
        return exec(q);
    }

    // Entries, events and reports of the visits a WHERE clause on `v` picks, into `records`.
    void fill(std::vector<VisitRecord> &records, const QString &where, const QString &value)
    {
        // Maps each visit id to its record, so the rows of all three queries go to the right
        // visit.
        std::map<QString, std::size_t> at;
        for (std::size_t i = 0; i < records.size(); ++i)
            at[records[i].visit.id] = i;
        if (records.empty())
            return;
        // where is a clause on v with one placeholder. Entries are read newest first, while events
        // and reports are read oldest first.
        QSqlQuery q = prepare(QStringLiteral("SELECT %1 FROM entries e JOIN visits v ON v.id = e.visit_id WHERE %2"
                                             " ORDER BY e.at DESC, e.seq DESC")
                                  .arg(QLatin1String(EntryColumns), where));
        bindValue(q, value);
        // A failed query leaves that list empty with the error set, and the other two lists are
        // still read.
        if (exec(q))
            while (q.next()) {
                const auto it = at.find(q.value(0).toString());
                if (it == at.end())
                    continue;
                // A row that does not decode is dropped; the visit's other entries are kept.
                if (std::optional<JournalEntry> e = entryFromRow(q, 1))
                    records[it->second].entries.push_back(std::move(*e));
            }
        QSqlQuery x = prepare(QStringLiteral("SELECT %1 FROM events x JOIN visits v ON v.id = x.visit_id WHERE %2"
                                             " ORDER BY x.at, x.id")
                                  .arg(QLatin1String(EventColumns), where));
        bindValue(x, value);
        if (exec(x))
            while (x.next()) {
                const auto it = at.find(x.value(0).toString());
                if (it == at.end())
                    continue;
                if (std::optional<VisitEvent> e = eventFromRow(x))
                    records[it->second].events.push_back(std::move(*e));
            }
        QSqlQuery r = prepare(QStringLiteral("SELECT r.visit_id, r.id, r.at, r.file_name, r.size FROM reports r"
                                             " JOIN visits v ON v.id = r.visit_id WHERE %1 ORDER BY r.at, r.id")
                                  .arg(where));
        bindValue(r, value);
        if (exec(r))
            while (r.next()) {
                const auto it = at.find(r.value(0).toString());
                if (it == at.end())
                    continue;
                records[it->second].reports.push_back(
                    { r.value(1).toString(), fromMs(r.value(2)), r.value(3).toString(), r.value(4).toLongLong() });
            }
    }

    bool imported(const QString &key, bool *was)
    {
        // Returns false only when the query fails. Otherwise *was tells whether the key was
        // already remembered.
        QSqlQuery q = prepare("SELECT 1 FROM imports WHERE import_key = ?");
        bindValue(q, key);
        if (!exec(q))
            return false;
        *was = q.next();
        return true;
    }

    bool rememberImport(const QString &key, const QString &path)
    {
        QSqlQuery q = prepare("INSERT INTO imports (import_key, path, at) VALUES (?, ?, ?)");
        bindValue(q, key);
        bindValue(q, path);
        bindValue(q, ms({}));
        return exec(q);
    }
};

CarRecords::CarRecords()
    : d(std::make_unique<Impl>())
{
    // Uses newId so that two instances never share a Qt connection.
    d->connection = QStringLiteral("kelvane-records-") + newId();
}

CarRecords::~CarRecords()
{
    // Closing here removes the named Qt connection along with the object.
    close();
}

QString CarRecords::defaultLocation()
{
    // XDG_DATA_HOME is used only when set to an absolute path; otherwise the file goes under
    // ~/.local/share/kelvane/records.sqlite.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/kelvane/records.sqlite"));
}

bool CarRecords::open(const QString &location)
{
    // A server address goes to the two-argument open, with the default file as its local file.
    if (isServerAddress(location))
        return open(location, defaultLocation());
    // The previous records are closed first, even if this open then fails.
    close();
    d->error.clear();
    if (location.isEmpty()) {
        d->error = QStringLiteral("no file named for the car records");
        return false;
    }
    const QFileInfo info(location);
    struct stat st { };
    // A directory or device at the path is refused (links followed). A path that does not exist
    // passes, and SQLite creates the file.
    if (::stat(QFile::encodeName(location).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        d->error = QStringLiteral("%1 is not a regular file; the car records cannot be kept there")
                       .arg(QDir::toNativeSeparators(location));
        return false;
    }
    if (!QDir().mkpath(info.absolutePath())) {
        d->error = QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        d->error = QStringLiteral("Qt's SQLite driver is missing (Debian package libqt6sql6-sqlite)");
        return false;
    }
    {
        // The handle lives only in this block. refuse() closes the database but leaves the named
        // connection, which the next close() removes.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->connection);
        db.setDatabaseName(info.absoluteFilePath());
        // Another program on the laptop (the window and kelvane-cli) may be writing a moment.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        QString why;
        auto refuse = [&](const QString &message) {
            d->error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(info.absoluteFilePath()), message);
            db.close();
            return false;
        };
        if (!db.open())
            return refuse(db.lastError().text());
        // The version is read before anything is set or written, so a database this program does
        // not know is left exactly as it was.
        const int version = schema::readVersion(db, &why);
        // A negative version means the file could not be read as a database at all.
        if (version < 0)
            return refuse(why.contains(QLatin1String("not a database"))
                    ? QStringLiteral("the file is not a car records database; it is left as it is")
                    : why);
        if (version > SchemaVersion)
            return refuse(QStringLiteral("the car records are of a newer version (%1) than this program knows (%2); "
                                         "they are left as they are: use a newer Kelvane")
                              .arg(version)
                              .arg(SchemaVersion));
        // Connection settings first, then migration up to SchemaVersion. A failure in either
        // reports the reason and leaves the records closed.
        if (!schema::applyConnectionSettings(db, &why) || !schema::migrate(db, SchemaVersion, &why))
            return refuse(why);
        d->version = SchemaVersion;
    }
    d->location = info.absoluteFilePath();
    d->open = true;
    return true;
}

bool CarRecords::open(const QString &location, const QString &localFile)
{
    if (!isServerAddress(location))
        return open(location);
    close();
    d->error.clear();
    RecordsLocation where;
    if (!parseRecordsLocation(location, &where, &d->error))
        return false;
    d->shared = std::make_unique<SharedRecords>();
    // When opening fails, the SharedRecords error is copied before the object is dropped, since
    // lastError would otherwise read d->error.
    if (!d->shared->open(where, localFile)) {
        d->error = d->shared->lastError();
        d->shared.reset();
        return false;
    }
    d->location = location;
    d->version = SchemaVersion;
    d->open = true;
    return true;
}

// Opens a server database under this instance's connection name without SharedRecords. With shared
// empty, the calls below run this file's own SQL on that connection.
bool CarRecords::openServer(const QString &address)
{
    close();
    d->error.clear();
    RecordsLocation where;
    if (!parseRecordsLocation(address, &where, &d->error))
        return false;
    if (!where.isServer()) {
        d->error = QStringLiteral("%1 is not a server's address (postgresql://USER@HOST/DATABASE)").arg(address);
        return false;
    }
    const sync::ServerOpen opened = sync::openServerDatabase(where, d->connection);
    if (!opened.ok) {
        d->error = opened.error;
        // close() removes any connection openServerDatabase may have added.
        close();
        return false;
    }
    d->location = address;
    d->version = opened.version;
    d->open = true;
    return true;
}

RecordsStatus CarRecords::status()
{
    if (d->shared)
        return d->shared->status();
    RecordsStatus s;
    s.where = d->location;
    // For local records, reached is just the open flag.
    s.reached = d->open;
    return s;
}

RecordsStatus CarRecords::sync()
{
    // Only shared records synchronise. Local records report their status unchanged.
    return d->shared ? d->shared->sync() : status();
}

void CarRecords::close()
{
    if (d->shared) {
        d->shared->close();
        d->shared.reset();
    }
    if (QSqlDatabase::contains(d->connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(d->connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(d->connection);
    }
    d->open = false;
    d->version = 0;
}

bool CarRecords::isOpen() const
{
    return d->open;
}

QString CarRecords::location() const
{
    return d->location;
}

int CarRecords::schemaVersion() const
{
    return d->version;
}

QString CarRecords::lastError() const
{
    // With shared records, the error comes from them; d->error is not used.
    if (d->shared)
        return d->shared->lastError();
    return d->error;
}

QString CarRecords::connectionName() const
{
    if (d->shared)
        return d->shared->connectionName();
    return d->connection;
}

// ---- cars -----------------------------------------------------------------------------------------

namespace {

CarResult carResult(CarStatus status, const QString &message, CarDetails car = {})
{
    CarResult r;
    r.status = status;
    r.message = message;
    r.car = std::move(car);
    return r;
}

// The details as they are kept: trimmed, the plate in capitals, the VIN normalised.
CarDetails tidy(CarDetails c)
{
    // Notes are not trimmed (they are not in the list), and the VIN is normalised separately
    // below.
    for (QString *s : { &c.plate, &c.make, &c.model, &c.engine, &c.gasKit, &c.customerName, &c.customerPhone })
        *s = s->trimmed();
    // Example: "ab 12-cd" is kept as "AB 12-CD", while its plate_key is "AB12CD".
    c.plate = c.plate.toUpper(); // shown as typed, in capitals
    c.vin = normaliseVin(c.vin);
    return c;
}

} // namespace

CarResult CarRecords::addCar(const CarDetails &details)
{
    if (d->shared)
        return d->shared->addCar(details);
    d->error.clear();
    const CarDetails c = tidy(details);
    // Checks on the input come before the open check, so a bad plate is reported even with the
    // records closed.
    if (const QString why = plateProblem(c.plate); !why.isEmpty())
        return carResult(CarStatus::BadPlate, why);
    if (const QString why = vinProblem(c.vin); !why.isEmpty())
        return carResult(CarStatus::BadVin, QStringLiteral("%1: %2").arg(c.vin, why));
    if (d->notOpen())
        return carResult(CarStatus::Failed, d->error);
    const QString key = normalisePlate(c.plate);
    auto taken = [&](const CarDetails &other) {
        return carResult(CarStatus::PlateTaken,
            QStringLiteral("the plate %1 is already in the records (%2)").arg(c.plate, other.title()), other);
    };
    if (std::optional<CarDetails> other = d->carWhere("plate_key", key))
        return taken(*other);
    CarDetails stored = c;
    stored.id = newId();
    stored.version = 1;
    // Both times are the same instant, truncated to milliseconds, so the returned car matches what
    // is stored.
    stored.created = stored.changed = QDateTime::fromMSecsSinceEpoch(ms({}), Qt::UTC);
    QSqlQuery q = d->prepare("INSERT INTO cars (id, plate, plate_key, vin, make, model, engine, gas_kit, customer_name,"
                             " customer_phone, notes, search_text, version, created_at, changed_at)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const QVariant &v :
        { QVariant(stored.id), QVariant(stored.plate), QVariant(key), QVariant(stored.vin), QVariant(stored.make),
            QVariant(stored.model), QVariant(stored.engine), QVariant(stored.gasKit), QVariant(stored.customerName),
            QVariant(stored.customerPhone), QVariant(stored.notes), QVariant(searchTextOf(stored)),
            QVariant(stored.version), QVariant(ms(stored.created)), QVariant(ms(stored.changed)) })
        bindValue(q, v);
    // The insert may fail because the plate was added elsewhere since the check. The lookup runs
    // again; the earlier error is saved because that lookup may overwrite it.
    if (!d->exec(q)) {
        // Another program added the plate a moment ago: one car, the one there.
        const QString error = d->error;
        if (std::optional<CarDetails> other = d->carWhere("plate_key", key))
            return taken(*other);
        d->error = error;
        return carResult(CarStatus::Failed, error);
    }
    return carResult(CarStatus::Done, {}, stored);
}

CarResult CarRecords::saveCar(const CarDetails &details)
{
    if (d->shared)
        return d->shared->saveCar(details);
    d->error.clear();
    const CarDetails c = tidy(details);
    if (const QString why = plateProblem(c.plate); !why.isEmpty())
        return carResult(CarStatus::BadPlate, why);
    if (const QString why = vinProblem(c.vin); !why.isEmpty())
        return carResult(CarStatus::BadVin, QStringLiteral("%1: %2").arg(c.vin, why));
    if (d->notOpen())
        return carResult(CarStatus::Failed, d->error);
    const QString key = normalisePlate(c.plate);
    // The same car keeping its own plate is not a clash.
    if (std::optional<CarDetails> other = d->carWhere("plate_key", key); other && other->id != c.id)
        return carResult(CarStatus::PlateTaken,
            QStringLiteral("the plate %1 is already in the records (%2)").arg(c.plate, other->title()), *other);
    const qint64 now = ms({});
    // Optimistic check: the row is updated only while it still has the version the caller read.
    // Example: the caller read version 3 and another program saved version 4, so no row matches
    // and the result is ChangedElsewhere with the current row.
    QSqlQuery q = d->prepare("UPDATE cars SET plate = ?, plate_key = ?, vin = ?, make = ?, model = ?, engine = ?,"
                             " gas_kit = ?, customer_name = ?, customer_phone = ?, notes = ?, search_text = ?,"
                             " version = version + 1, changed_at = ? WHERE id = ? AND version = ?");
    for (const QVariant &v : { QVariant(c.plate), QVariant(key), QVariant(c.vin), QVariant(c.make), QVariant(c.model),
             QVariant(c.engine), QVariant(c.gasKit), QVariant(c.customerName), QVariant(c.customerPhone),
             QVariant(c.notes), QVariant(searchTextOf(c)), QVariant(now), QVariant(c.id), QVariant(c.version) })
        bindValue(q, v);
    if (!d->exec(q))
        return carResult(CarStatus::Failed, d->error);
    // Read back after the update to return the new version and change time. This also tells a
    // deleted car from one changed elsewhere.
    const std::optional<CarDetails> now_ = d->carWhere("id", c.id);
    if (q.numRowsAffected() != 1) {
        if (!now_)
            return carResult(CarStatus::NotFound, QStringLiteral("the car is no longer in the records"));
        return carResult(CarStatus::ChangedElsewhere, QStringLiteral("changed on another laptop"), *now_);
    }
    // If the read-back fails, c is returned, still carrying the old version.
    return carResult(CarStatus::Done, {}, now_.value_or(c));
}

CarResult CarRecords::forgetCustomer(const QString &carId)
{
    if (d->shared)
        return d->shared->forgetCustomer(carId);
    d->error.clear();
    if (d->notOpen())
        return carResult(CarStatus::Failed, d->error);
    std::optional<CarDetails> c = d->carWhere("id", carId);
    if (!c)
        return carResult(CarStatus::NotFound, QStringLiteral("the car is not in the records"));
    c->customerName.clear();
    c->customerPhone.clear();
    // The version is bumped without a version check, so anyone still holding the old version gets
    // ChangedElsewhere on their next save.
    QSqlQuery q = d->prepare("UPDATE cars SET customer_name = ?, customer_phone = ?, search_text = ?,"
                             " version = version + 1, changed_at = ? WHERE id = ?");
    // Empty text rather than NULL, as the columns require.
    bindValue(q, QString(QLatin1String("")));
    bindValue(q, QString(QLatin1String("")));
    bindValue(q, searchTextOf(*c));
    bindValue(q, ms({}));
    bindValue(q, carId);
    if (!d->exec(q))
        return carResult(CarStatus::Failed, d->error);
    return carResult(CarStatus::Done, {}, d->carWhere("id", carId).value_or(*c));
}

std::optional<CarDetails> CarRecords::carById(const QString &id)
{
    if (d->shared)
        return d->shared->carById(id);
    d->error.clear();
    if (d->notOpen())
        return std::nullopt;
    return d->carWhere("id", id);
}

std::optional<CarDetails> CarRecords::carByPlate(const QString &plate)
{
    if (d->shared)
        return d->shared->carByPlate(plate);
    d->error.clear();
    if (d->notOpen())
        return std::nullopt;
    const QString key = normalisePlate(plate);
    // A plate with no letters or digits finds nothing instead of matching every car.
    if (key.isEmpty())
        return std::nullopt;
    return d->carWhere("plate_key", key);
}

std::vector<CarDetails> CarRecords::searchCars(const QString &text, int limit)
{
    if (d->shared)
        return d->shared->searchCars(text, limit);
    d->error.clear();
    std::vector<CarDetails> cars;
    if (d->notOpen())
        return cars;
    // t is lowercased, and normalisePlate's capitals are lowered again for the search_text
    // pattern. Example: "ab 12" gives "%ab 12%", "%ab12%", and "AB12%" against plate_key.
    const QString t = text.trimmed().toLower();
    const QString key = normalisePlate(t);
    QString sql = QStringLiteral("SELECT %1 FROM cars").arg(QLatin1String(CarColumns));
    QVariantList binds;
    if (!t.isEmpty()) {
        // The plate as typed in any spelling, or any field containing the text; plates that begin
        // with it first.
        sql += QStringLiteral(" WHERE search_text LIKE ? ESCAPE '!' OR search_text LIKE ? ESCAPE '!'"
                              " ORDER BY CASE WHEN plate_key LIKE ? ESCAPE '!' THEN 0 ELSE 1 END, plate_key");
        // When the text has no letters or digits, the typed text stands in for the key in both
        // patterns.
        binds << QVariant(QLatin1Char('%') + likeLiteral(t) + QLatin1Char('%'))
              << QVariant(QLatin1Char('%') + likeLiteral(key.isEmpty() ? t : key.toLower()) + QLatin1Char('%'))
              << QVariant(likeLiteral(key.isEmpty() ? t : key) + QLatin1Char('%'));
    } else {
        sql += QStringLiteral(" ORDER BY plate_key");
    }
    // A limit of zero or below returns every match.
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        binds << limit;
    }
    QSqlQuery q = d->prepare(sql);
    for (const QVariant &v : binds)
        bindValue(q, v);
    if (!d->exec(q))
        return cars;
    while (q.next())
        cars.push_back(carFromRow(q));
    return cars;
}

int CarRecords::carCount()
{
    if (d->shared)
        return d->shared->carCount();
    d->error.clear();
    if (d->notOpen())
        return 0;
    QSqlQuery q = d->prepare("SELECT COUNT(*) FROM cars");
    if (!d->exec(q) || !q.next())
        return 0;
    return q.value(0).toInt();
}

// ---- visits ---------------------------------------------------------------------------------------

QString CarRecords::storeImage(const ImageBytes &image)
{
    if (d->shared)
        return d->shared->storeImage(image);
    d->error.clear();
    if (d->notOpen())
        return {};
    const QByteArray bytes = imageArray(image);
    const QString hash = sha256(bytes);
    // The hash is returned whether or not the image was already stored.
    return d->storeImage(bytes, hash) ? hash : QString();
}

std::optional<ImageBytes> CarRecords::image(const QString &hash)
{
    if (d->shared)
        return d->shared->image(hash);
    d->error.clear();
    if (d->notOpen())
        return std::nullopt;
    QSqlQuery q = d->prepare("SELECT bytes FROM images WHERE hash = ?");
    bindValue(q, hash);
    if (!d->exec(q) || !q.next())
        return std::nullopt;
    // A stored blob of any length other than ImageSize gives nullopt.
    return imageFrom(q.value(0).toByteArray());
}

QString CarRecords::beginVisit(const VisitStart &start)
{
    if (d->shared)
        return d->shared->beginVisit(start);
    d->error.clear();
    if (d->notOpen())
        return {};
    const QString id = newId();
    // The image and the visit are stored in one transaction, so a failure of either stores
    // neither.
    const bool ok = d->transaction([&] {
        QString found;
        if (start.found) {
            const QByteArray bytes = imageArray(*start.found);
            found = sha256(bytes);
            if (!d->storeImage(bytes, found))
                return false;
        }
        QSqlQuery q = d->prepare("INSERT INTO visits (id, car_id, started_at, ended_at, source, port, hw_rev, sw_rev,"
                                 " found_hash, left_hash, left_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        bindValue(q, id);
        bindValue(q, textOrNull(start.carId));
        bindValue(q, ms(start.time));
        // ended_at and left_at are bound as typed integer NULLs, and left_hash as a text NULL.
        bindValue(q, QVariant(QMetaType::fromType<qint64>()));
        bindValue(q, start.source);
        bindValue(q, start.port);
        bindValue(q, start.hardwareRevision);
        bindValue(q, start.softwareRevision);
        bindValue(q, textOrNull(found));
        bindValue(q, nullText());
        bindValue(q, QVariant(QMetaType::fromType<qint64>()));
        // For a visit without a car, refreshLatest does nothing and succeeds.
        return d->exec(q) && d->refreshLatest(start.carId);
    });
    return ok ? id : QString();
}

bool CarRecords::setImageLeft(const QString &visitId, const ImageBytes &image, const QDateTime &time)
{
    if (d->shared)
        return d->shared->setImageLeft(visitId, image, time);
    d->error.clear();
    if (d->notOpen())
        return false;
    return d->transaction([&] {
        bool found = false;
        // The car is looked up inside the transaction so that its latest image is refreshed. For
        // an unassigned visit it is empty and the refresh is skipped.
        const QString car = d->carOfVisit(visitId, &found);
        if (!found) {
            // An empty error means the query ran and found no such visit.
            if (d->error.isEmpty())
                d->error = QStringLiteral("the visit is not in the records");
            return false;
        }
        const QByteArray bytes = imageArray(image);
        const QString hash = sha256(bytes);
        if (!d->storeImage(bytes, hash))
            return false;
        QSqlQuery q = d->prepare("UPDATE visits SET left_hash = ?, left_at = ? WHERE id = ?");
        bindValue(q, hash);
        bindValue(q, ms(time));
        bindValue(q, visitId);
        return d->exec(q) && d->refreshLatest(car);
    });
}

bool CarRecords::endVisit(const QString &visitId, const QDateTime &time, const ImageBytes *left)
{
    if (d->shared)
        return d->shared->endVisit(visitId, time, left);
    d->error.clear();
    if (d->notOpen())
        return false;
    // The image left is stored in its own transaction first. If the end time update then fails,
    // the image stays recorded.
    if (left && !setImageLeft(visitId, *left, time))
        return false;
    QSqlQuery q = d->prepare("UPDATE visits SET ended_at = ? WHERE id = ?");
    bindValue(q, ms(time));
    bindValue(q, visitId);
    if (!d->exec(q))
        return false;
    // No row updated means the visit id is unknown.
    if (q.numRowsAffected() != 1) {
        d->error = QStringLiteral("the visit is not in the records");
        return false;
    }
    return true;
}

bool CarRecords::assignVisit(const QString &visitId, const QString &carId)
{
    if (d->shared)
        return d->shared->assignVisit(visitId, carId);
    d->error.clear();
    if (d->notOpen())
        return false;
    return d->transaction([&] {
        bool found = false;
        const QString before = d->carOfVisit(visitId, &found);
        if (!found) {
            if (d->error.isEmpty())
                d->error = QStringLiteral("the visit is not in the records");
            return false;
        }
        // An empty carId makes the visit unassigned. A non-empty one must name a stored car.
        if (!carId.isEmpty() && !d->carWhere("id", carId)) {
            if (d->error.isEmpty())
                d->error = QStringLiteral("the car is not in the records");
            return false;
        }
        QSqlQuery q = d->prepare("UPDATE visits SET car_id = ? WHERE id = ?");
        bindValue(q, textOrNull(carId));
        bindValue(q, visitId);
        // Both cars are refreshed. Example: moving a visit from car A to car B recomputes A's
        // latest from its remaining visits (or removes it), and B's picks this visit if it is B's
        // newest.
        return d->exec(q) && d->refreshLatest(before) && d->refreshLatest(carId);
    });
}

std::optional<Visit> CarRecords::visit(const QString &visitId)
{
    if (d->shared)
        return d->shared->visit(visitId);
    d->error.clear();
    if (d->notOpen())
        return std::nullopt;
    QSqlQuery q = d->prepare(QStringLiteral("SELECT %1 FROM visits v WHERE v.id = ?").arg(QLatin1String(VisitColumns)));
    bindValue(q, visitId);
    if (!d->exec(q) || !q.next())
        return std::nullopt;
    return visitFromRow(q);
}

std::vector<Visit> CarRecords::unassignedVisits(int limit)
{
    if (d->shared)
        return d->shared->unassignedVisits(limit);
    d->error.clear();
    std::vector<Visit> visits;
    if (d->notOpen())
        return visits;
    QString sql = QStringLiteral("SELECT %1 FROM visits v WHERE v.car_id IS NULL ORDER BY v.started_at DESC, v.id DESC")
                      .arg(QLatin1String(VisitColumns));
    if (limit > 0)
        sql += QStringLiteral(" LIMIT ?");
    QSqlQuery q = d->prepare(sql);
    if (limit > 0)
        bindValue(q, limit);
    if (d->exec(q))
        while (q.next())
            visits.push_back(visitFromRow(q));
    return visits;
}

bool CarRecords::appendEntry(const QString &visitId, const JournalEntry &entry)
{
    if (d->shared)
        return d->shared->appendEntry(visitId, entry);
    d->error.clear();
    if (d->notOpen())
        return false;
    // A new random id; insertEntry gives the entry its next seq in the visit.
    return d->insertEntry(newId(), visitId, entry);
}

bool CarRecords::addEvent(const QString &visitId, const VisitEvent &event)
{
    if (d->shared)
        return d->shared->addEvent(visitId, event);
    d->error.clear();
    if (d->notOpen())
        return false;
    QSqlQuery q = d->prepare("INSERT INTO events (id, visit_id, at, kind, detail, codes, count, image_hash)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // An event that already has an id keeps it; one without gets a new id.
    bindValue(q, event.id.isEmpty() ? newId() : event.id);
    bindValue(q, visitId);
    bindValue(q, ms(event.time));
    bindValue(q, QString::fromLatin1(eventKindName(event.kind)));
    bindValue(q, event.detail);
    bindValue(q, event.codes.join(QLatin1Char('\n')));
    bindValue(q, event.count);
    bindValue(q, textOrNull(event.imageHash));
    return d->exec(q);
}

QString CarRecords::addReport(
    const QString &visitId, const QString &fileName, const QByteArray &pdf, const QDateTime &time)
{
    if (d->shared)
        return d->shared->addReport(visitId, fileName, pdf, time);
    d->error.clear();
    if (d->notOpen())
        return {};
    const QString id = newId();
    QSqlQuery q = d->prepare("INSERT INTO reports (id, visit_id, at, file_name, size, pdf) VALUES (?, ?, ?, ?, ?, ?)");
    bindValue(q, id);
    bindValue(q, visitId);
    bindValue(q, ms(time));
    bindValue(q, fileName);
    // The size is kept in its own column so that fill can list reports without reading the PDF.
    bindValue(q, qint64(pdf.size()));
    bindValue(q, pdf);
    return d->exec(q) ? id : QString();
}

std::optional<QByteArray> CarRecords::reportPdf(const QString &reportId)
{
    if (d->shared)
        return d->shared->reportPdf(reportId);
    d->error.clear();
    if (d->notOpen())
        return std::nullopt;
    QSqlQuery q = d->prepare("SELECT pdf FROM reports WHERE id = ?");
    bindValue(q, reportId);
    if (!d->exec(q) || !q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

std::vector<VisitRecord> CarRecords::timeline(const QString &carId)
{
    if (d->shared)
        return d->shared->timeline(carId);
    d->error.clear();
    std::vector<VisitRecord> records;
    if (d->notOpen())
        return records;
    QSqlQuery q = d->prepare(QStringLiteral("SELECT %1 FROM visits v WHERE v.car_id = ? ORDER BY v.started_at DESC, "
                                            "v.id DESC")
                                 .arg(QLatin1String(VisitColumns)));
    bindValue(q, carId);
    if (!d->exec(q))
        return records;
    while (q.next())
        records.push_back({ visitFromRow(q), {}, {}, {} });
    d->fill(records, QStringLiteral("v.car_id = ?"), carId);
    return records;
}

std::optional<VisitRecord> CarRecords::visitRecord(const QString &visitId)
{
    if (d->shared)
        return d->shared->visitRecord(visitId);
    // visit() clears the error and checks that the records are open.
    std::optional<Visit> v = visit(visitId);
    if (!v)
        return std::nullopt;
    std::vector<VisitRecord> records { { *v, {}, {}, {} } };
    d->fill(records, QStringLiteral("v.id = ?"), visitId);
    return records.front();
}

QString CarRecords::visitOfDay(const QString &carId, const QDate &day)
{
    if (d->shared)
        return d->shared->visitOfDay(carId, day);
    d->error.clear();
    if (d->notOpen() || !day.isValid())
        return {};
    QSqlQuery q = d->prepare("SELECT id FROM visits WHERE car_id = ? AND started_at >= ? AND started_at < ?"
                             " ORDER BY started_at DESC, id DESC LIMIT 1");
    bindValue(q, carId);
    // The day's bounds are local midnights turned into epoch milliseconds. Example: a visit
    // started at 23:30 local time on the 10th counts for the 10th.
    bindValue(q, QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
    bindValue(q, QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch());
    if (!d->exec(q) || !q.next())
        return {};
    return q.value(0).toString();
}

std::vector<QString> CarRecords::visitsOfDay(const QString &carId, const QDate &day)
{
    if (d->shared)
        return d->shared->visitsOfDay(carId, day);
    d->error.clear();
    std::vector<QString> out;
    if (d->notOpen() || !day.isValid())
        return out;
    QSqlQuery q = d->prepare("SELECT id FROM visits WHERE car_id = ? AND started_at >= ? AND started_at < ?"
                             " ORDER BY started_at DESC, id DESC");
    bindValue(q, carId);
    bindValue(q, QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
    bindValue(q, QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch());
    if (d->exec(q))
        while (q.next())
            out.push_back(q.value(0).toString());
    return out;
}

std::vector<RecordedEntry> CarRecords::entries(int limit)
{
    if (d->shared)
        return d->shared->entries(limit);
    d->error.clear();
    std::vector<RecordedEntry> out;
    if (d->notOpen())
        return out;
    // Column 0 is the visit id, 1 to 9 the entry, 10 the car id and 11 the plate. The LEFT JOIN
    // keeps entries of unassigned visits, with empty car and plate.
    QString sql = QStringLiteral("SELECT %1, v.car_id, c.plate FROM entries e JOIN visits v ON v.id = e.visit_id"
                                 " LEFT JOIN cars c ON c.id = v.car_id ORDER BY e.at DESC, e.seq DESC")
                      .arg(QLatin1String(EntryColumns));
    if (limit > 0)
        sql += QStringLiteral(" LIMIT ?");
    QSqlQuery q = d->prepare(sql);
    if (limit > 0)
        bindValue(q, limit);
    if (!d->exec(q))
        return out;
    while (q.next())
        if (std::optional<JournalEntry> e = entryFromRow(q, 1))
            out.push_back({ std::move(*e), q.value(0).toString(), q.value(10).toString(), q.value(11).toString() });
    return out;
}

// ---- recognition ----------------------------------------------------------------------------------

Recognition CarRecords::recognise(
    const ImageBytes &image, int hardwareRevision, int softwareRevision, const TimeBases &timeBases)
{
    if (d->shared)
        return d->shared->recognise(image, hardwareRevision, softwareRevision, timeBases);
    d->error.clear();
    Recognition r;
    if (d->notOpen())
        return r;
    // Both the car and the visit must still be readable. The time shown is the visit's end, or its
    // start while it is still open.
    auto fillFrom = [&](const QString &carId, const QString &visitId, const ImageBytes &left) {
        std::optional<CarDetails> car = d->carWhere("id", carId);
        std::optional<Visit> v = visit(visitId);
        if (!car || !v)
            return false;
        r.car = *car;
        r.visitId = visitId;
        r.leftAt = v->ended.isValid() ? v->ended : v->started;
        r.left = left;
        return true;
    };
    // The same bytes: a lookup by the image's hash.
    QSqlQuery same
        = d->prepare("SELECT car_id, visit_id FROM car_latest WHERE image_hash = ? ORDER BY at DESC LIMIT 1");
    bindValue(same, imageHash(image));
    if (!d->exec(same))
        return r;
    // If that car or visit is no longer readable, the search goes on to the near match.
    if (same.next() && fillFrom(same.value(0).toString(), same.value(1).toString(), image)) {
        r.kind = MatchKind::Same;
        return r;
    }
    // The nearest: only cars last seen with the same revisions; the few with the fewest differing
    // bytes are compared setting by setting, as the compare dialog lists them.
    QSqlQuery near = d->prepare("SELECT car_id, visit_id, at, image FROM car_latest WHERE hw_rev = ? AND sw_rev = ?");
    bindValue(near, hardwareRevision);
    bindValue(near, softwareRevision);
    if (!d->exec(near))
        return r;
    struct Candidate {
        int bytes;
        qint64 at;
        QString car, visit;
        ImageBytes image;
    };
    constexpr std::size_t Shortlist = 8;
    std::vector<Candidate> best; // the fewest differing bytes, ascending
    while (near.next()) {
        const QByteArray b = near.value(3).toByteArray();
        if (b.size() != ImageSize)
            continue;
        const auto *p = reinterpret_cast<const std::uint8_t *>(b.constData());
        int differing = 0;
        for (int i = 2; i < ImageSize; ++i) // word 0 is the upload marker
            differing += p[i] != image[static_cast<std::size_t>(i)];
        // At most Shortlist candidates are kept. One no better than the eighth is skipped before
        // its image is copied.
        if (best.size() == Shortlist && differing >= best.back().bytes)
            continue;
        Candidate c { differing, near.value(2).toLongLong(), near.value(0).toString(), near.value(1).toString(), {} };
        std::copy(p, p + ImageSize, c.image.begin());
        // upper_bound places a candidate after others with the same count, so equal counts keep
        // their reading order.
        best.insert(std::upper_bound(best.begin(), best.end(), c,
                        [](const Candidate &a, const Candidate &b) { return a.bytes < b.bytes; }),
            std::move(c));
        if (best.size() > Shortlist)
            best.pop_back();
    }
    ParameterImage found;
    found.bytes = image;
    const Candidate *chosen = nullptr;
    // Starting at NearLimit + 1 means a car with more than NearLimit differing settings is never
    // chosen. On equal counts, the later time wins.
    int fewest = NearLimit + 1;
    for (const Candidate &c : best) {
        ParameterImage left;
        left.bytes = c.image;
        const ImageComparison cmp = compareImages(left, found, timeBases);
        // n counts the settings and regions that compareImages reports, not bytes. A car with
        // fewer differing bytes can therefore still lose.
        const int n = static_cast<int>(cmp.fields.size() + cmp.regions.size());
        if (n < fewest || (n == fewest && chosen && c.at > chosen->at)) {
            fewest = n;
            chosen = &c;
        }
    }
    if (chosen && fillFrom(chosen->car, chosen->visit, chosen->image)) {
        // Bytes may differ while no setting does, and that still counts as the same.
        r.kind = fewest == 0 ? MatchKind::Same : MatchKind::Near;
        r.differing = fewest;
    }
    return r;
}

// ---- describing entries ---------------------------------------------------------------------------

void describeVisitEntries(std::vector<JournalEntry> &entries, const std::optional<ImageBytes> &found,
    const TimeBases &timeBases, const FieldCaption &caption)
{
    // Without the image as found (an older journal taken in) the factory defaults stand for the
    // bytes no entry touched: the axes and the engine type the words are read with.
    ImageBytes image {};
    if (found) {
        image = *found;
    } else {
        ParameterImage defaults;
        applyResetDefaults(defaults, timeBases, 0, 0);
        image = defaults.bytes;
    }
    // Entries come newest first, so they are walked from the end: each entry's after image becomes
    // the next entry's base.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        JournalEntry &e = *it;
        ImageBytes before = image;
        // When the old values are known, they overwrite the running image, so a description uses
        // what the controller held even if an earlier entry is missing.
        for (const TouchedByte &b : e.bytes)
            if (e.beforeKnown)
                before[static_cast<std::size_t>(b.offset)] = b.before;
        ImageBytes after = before;
        for (const TouchedByte &b : e.bytes)
            after[static_cast<std::size_t>(b.offset)] = b.after;
        // Event entries change no bytes and get no description.
        if (e.kind != EntryKind::Event)
            e.changes = caption ? describeChanges(e, before, after, timeBases, caption)
                                : describeEntry(e, before, after, timeBases);
        image = after;
    }
}

// ---- imports --------------------------------------------------------------------------------------

namespace {

bool readWhole(const QString &path, qint64 limit, QByteArray &out, QString &error)
{
    struct stat st { };
    // The type and size come from stat before anything is opened, so a FIFO or an oversized file
    // is refused without being read.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (st.st_size > limit) {
        error = QStringLiteral("%1 is too large for a journal").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    // At most limit + 1 bytes are read into memory.
    out = f.read(limit + 1);
    return true;
}

} // namespace

bool CarRecords::wasImported(const QByteArray &content)
{
    if (d->shared)
        return d->shared->wasImported(content);
    d->error.clear();
    bool was = false;
    // False also when the lookup fails, with the error set.
    if (d->notOpen() || !d->imported(sha256(content), &was))
        return false;
    return was;
}

ImportResult CarRecords::importJournalFile(const QString &path, const QString &carId)
{
    if (d->shared)
        return d->shared->importJournalFile(path, carId);
    d->error.clear();
    ImportResult r;
    if (d->notOpen()) {
        r.message = d->error;
        return r;
    }
    QByteArray content;
    if (!readWhole(path, JournalImportLimit, content, r.message))
        return r;
    // The key is the hash of the whole content. The same content under another name counts as
    // imported, while a part that has grown since is imported again and its known entries are
    // skipped by id.
    const QString key = sha256(content);
    bool was = false;
    if (!d->imported(key, &was)) {
        r.message = d->error;
        return r;
    }
    if (was) {
        r.ok = r.alreadyImported = true;
        r.message = QStringLiteral("%1 was taken in before").arg(QDir::toNativeSeparators(path));
        return r;
    }
    const JournalReadResult read = parseJournalText(content);
    r.skipped = read.skippedLines;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    std::set<QString> visits;
    const bool ok = d->transaction([&] {
        // Oldest first, so that each visit's entries keep their order.
        for (auto it = read.entries.rbegin(); it != read.entries.rend(); ++it) {
            // The visit id comes from the car, the local date and both revisions. Example: entries
            // of 10 December with the same revisions, from any part or import, all go to one
            // visit.
            JournalEntry e = *it;
            e.changes.clear(); // kept as bytes and frames; put into words where shown
            const QDate day = e.time.toLocalTime().date();
            const QString visitId = idFor(QStringLiteral("journal visit\n%1\n%2\n%3\n%4")
                                              .arg(carId, day.toString(Qt::ISODate))
                                              .arg(e.hardwareRevision)
                                              .arg(e.softwareRevision)
                                              .toUtf8());
            QSqlQuery v = d->prepare("INSERT INTO visits (id, car_id, started_at, source, port, hw_rev, sw_rev)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING");
            bindValue(v, visitId);
            bindValue(v, textOrNull(carId));
            bindValue(v, ms(e.time));
            bindValue(v, QStringLiteral("import"));
            bindValue(v, absolute);
            bindValue(v, int(e.hardwareRevision));
            bindValue(v, int(e.softwareRevision));
            if (!d->exec(v))
                return false;
            // A visit is counted only when this statement inserted it.
            if (v.numRowsAffected() == 1)
                visits.insert(visitId);
            // The entry id hashes the entry's JSON, with changes cleared above, so it depends only
            // on what is stored.
            const QString entryId = idFor(QJsonDocument(entryToJson(e)).toJson(QJsonDocument::Compact));
            QSqlQuery known = d->prepare("SELECT 1 FROM entries WHERE id = ?");
            bindValue(known, entryId);
            if (!d->exec(known))
                return false;
            if (known.next())
                continue;
            if (!d->insertEntry(entryId, visitId, e))
                return false;
            ++r.entries;
        }
        return d->rememberImport(key, absolute);
    });
    // Any failure rolls back the whole file, so no entry of it is kept and the count is reset.
    if (!ok) {
        r.entries = 0;
        r.message = d->error;
        return r;
    }
    r.ok = true;
    r.visits = static_cast<int>(visits.size());
    r.message = QStringLiteral("%1: %2 journal entries taken in").arg(QDir::toNativeSeparators(path)).arg(r.entries);
    return r;
}

ImportResult CarRecords::importJournalFolder(const QString &folder, const QString &carId)
{
    if (d->shared)
        return d->shared->importJournalFolder(folder, carId);
    d->error.clear();
    ImportResult sum;
    sum.ok = true;
    // The oldest part first: journal.<n>.jsonl down to journal.1.jsonl, then journal.jsonl.
    const QDir dir(folder);
    std::vector<std::pair<int, QString>> parts;
    for (const QString &name : dir.entryList({ QStringLiteral("journal*.jsonl") }, QDir::Files)) {
        if (name == QLatin1String("journal.jsonl")) {
            parts.push_back({ 0, name });
            continue;
        }
        bool number = false;
        // mid(8, size - 14) strips "journal." and ".jsonl": "journal.12.jsonl" gives 12. A name
        // that gives no number, or 0 or less, is left out.
        const int n = name.mid(8, name.size() - 8 - 6).toInt(&number);
        if (number && n > 0)
            parts.push_back({ n, name });
    }
    // Descending numbers, so journal.jsonl (0) comes last.
    std::sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    int already = 0;
    for (const auto &part : parts) {
        const ImportResult r = importJournalFile(dir.filePath(part.second), carId);
        // A failing part marks the sum as failed and keeps its message, but the remaining parts
        // are still imported. The message of the last failure stands.
        if (!r.ok) {
            sum.ok = false;
            sum.message = r.message;
            continue;
        }
        already += r.alreadyImported ? 1 : 0;
        sum.entries += r.entries;
        sum.skipped += r.skipped;
        sum.visits += r.visits;
    }
    // Already imported only when every part was, and there was at least one part.
    sum.alreadyImported = !parts.empty() && already == static_cast<int>(parts.size());
    if (sum.ok)
        sum.message = parts.empty()
            ? QStringLiteral("no journal in %1").arg(QDir::toNativeSeparators(folder))
            : QStringLiteral("%1: %2 journal entries taken in").arg(QDir::toNativeSeparators(folder)).arg(sum.entries);
    return sum;
}

ImportResult CarRecords::importParameterFile(const QString &path, const QString &carId)
{
    if (d->shared)
        return d->shared->importParameterFile(path, carId);
    d->error.clear();
    ImportResult r;
    if (d->notOpen()) {
        r.message = d->error;
        return r;
    }
    ParameterFileData data;
    if (!readParameterFile(path, data, &r.message))
        return r;
    ImageBytes image {};
    // A shorter file leaves the rest of the image zero.
    applyParameterFile(data, image);
    // The key covers the car and the bytes read, not the path. The same file for another car is a
    // new import, and the prefix keeps these keys apart from journal keys.
    const QString key = sha256("parameter file\n" + carId.toUtf8() + '\n' + data.bytes);
    bool was = false;
    if (!d->imported(key, &was)) {
        r.message = d->error;
        return r;
    }
    const QString native = QDir::toNativeSeparators(path);
    if (was) {
        r.ok = r.alreadyImported = true;
        r.message = QStringLiteral("%1 was taken in before").arg(native);
        return r;
    }
    const QFileInfo info(path);
    // The file's modification time stands for the visit's time.
    const QDateTime when = info.lastModified().toUTC();
    const bool ok = d->transaction([&] {
        const QByteArray bytes = imageArray(image);
        const QString hash = sha256(bytes);
        if (!d->storeImage(bytes, hash))
            return false;
        const QString visitId = newId();
        QSqlQuery v = d->prepare("INSERT INTO visits (id, car_id, started_at, ended_at, source, port, hw_rev, sw_rev,"
                                 " found_hash, left_hash, left_at) VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?)");
        for (const QVariant &x : { QVariant(visitId), textOrNull(carId), QVariant(ms(when)), QVariant(ms(when)),
                 QVariant(QStringLiteral("import")), QVariant(info.absoluteFilePath()), QVariant(hash), QVariant(hash),
                 QVariant(ms(when)) })
            bindValue(v, x);
        if (!d->exec(v))
            return false;
        QSqlQuery x = d->prepare("INSERT INTO events (id, visit_id, at, kind, detail, codes, count, image_hash)"
                                 " VALUES (?, ?, ?, ?, ?, ?, 0, ?)");
        for (const QVariant &b : { QVariant(newId()), QVariant(visitId), QVariant(ms(when)),
                 QVariant(QString::fromLatin1(eventKindName(EventKind::FileImported))),
                 QVariant(info.absoluteFilePath()), QVariant(QString(QLatin1String(""))), QVariant(hash) })
            bindValue(x, b);
        // refreshLatest lets recognise offer the imported image. Without a car it does nothing.
        return d->exec(x) && d->refreshLatest(carId) && d->rememberImport(key, info.absoluteFilePath());
    });
    if (!ok) {
        r.message = d->error;
        return r;
    }
    r.ok = true;
    r.visits = 1;
    r.message = QStringLiteral("%1: taken in as a visit of %2").arg(native, when.toLocalTime().toString(Qt::ISODate));
    // A file of another length adds the note that explains which bytes were used.
    if (data.fileLength != ImageSize)
        r.message += QStringLiteral(" (") + parameterFileLengthNote(path, data) + QLatin1Char(')');
    return r;
}

// ---- the journal's sink ---------------------------------------------------------------------------

RecordsJournal::RecordsJournal(CarRecords &records)
    : m_records(records)
{
}

void RecordsJournal::setVisit(const QString &visitId)
{
    // An empty id makes the next append begin a new visit.
    m_visit = visitId;
}

bool RecordsJournal::append(const JournalEntry &entry, QString *error)
{
    // The visit begins lazily with the first entry. The entry's time and revisions fill in
    // whatever m_start lacks.
    if (m_visit.isEmpty()) {
        VisitStart start = m_start;
        if (!start.time.isValid())
            start.time = entry.time;
        if (start.hardwareRevision == 0 && start.softwareRevision == 0) {
            start.hardwareRevision = entry.hardwareRevision;
            start.softwareRevision = entry.softwareRevision;
        }
        // If beginVisit fails, m_visit stays empty and the next append tries again.
        m_visit = m_records.beginVisit(start);
    }
    if (!m_visit.isEmpty() && m_records.appendEntry(m_visit, entry))
        return true;
    if (error)
        *error = QStringLiteral("the car records could not keep the change: %1").arg(m_records.lastError());
    return false;
}

JournalReadResult RecordsJournal::readAll() const
{
    JournalReadResult r;
    // Entries of all cars, newest first, limited by HistoryLimit when it is above zero.
    std::vector<RecordedEntry> recorded = m_records.entries(HistoryLimit);
    if (!m_records.lastError().isEmpty())
        r.error = m_records.lastError();
    // Put into words visit by visit, on each visit's image as found.
    std::map<QString, std::vector<std::size_t>> byVisit;
    // Grouped by visit because each visit's entries are described on its own image as found. The
    // indices keep the newest-first order that describeVisitEntries expects.
    for (std::size_t i = 0; i < recorded.size(); ++i)
        byVisit[recorded[i].visitId].push_back(i);
    for (const auto &[visitId, indices] : byVisit) {
        std::vector<JournalEntry> entries;
        for (std::size_t i : indices)
            entries.push_back(recorded[i].entry);
        std::optional<ImageBytes> found;
        if (const std::optional<Visit> v = m_records.visit(visitId); v && !v->foundHash.isEmpty())
            found = m_records.image(v->foundHash);
        // Without time bases set, those for 0 are used.
        describeVisitEntries(entries, found, m_timeBases ? *m_timeBases : timeBasesFor(0));
        for (std::size_t k = 0; k < indices.size(); ++k)
            recorded[indices[k]].entry = std::move(entries[k]);
    }
    // Entries come out in the order entries() returned them, across visits.
    for (RecordedEntry &e : recorded)
        r.entries.push_back(std::move(e.entry));
    return r;
}

} // namespace kelvane::records
