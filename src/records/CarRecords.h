#pragma once
// The workshop's car records: every car it serves (plate, VIN, make, model, engine, gas kit,
// customer), each car's visits (one connection to its controller, or one kelvane-cli command run
// with --car) and what each visit holds: the controller's revisions, the image as found and as
// left, the change journal's entries, restore points, parameter files, faults and trouble codes
// read or erased, adaptation results, service-interval changes and the reports written.
//
// One database through Qt SQL: a SQLite file by default (QSQLITE). The SQL is kept portable
// (standard types, bound values only, SQLite's own settings in one place) so that a shared
// PostgreSQL server can hold the same schema. Ids are made on the laptop as UUID text. Visits are
// inserted once; journal entries, visit events, images and reports are appended and never
// overwritten. A visit's car, its end and its image as left are the only columns set later. A car
// carries a version counter that every save of its details raises: a save names the version it
// was read at and is refused when the row has moved on (changed on another laptop).
//
// The schema is versioned: open() applies the numbered migrations a database lacks, each in a
// transaction, and refuses a database of a newer version without changing it. A SQLite database
// runs in WAL mode with synchronous=FULL: every append is on the disk when it returns.
//
// Every call answers with a value and leaves lastError() empty, or fails and says why there; no
// call throws. A CarRecords object is used from one thread.

#include "ChangeWords.h"
#include "JournalEntry.h"
#include "JournalSink.h"
#include "ParameterImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelvane::records {

// The schema version this program writes.
constexpr int SchemaVersion = 2;

// ---- cars -------------------------------------------------------------------------------------

// A plate as it is matched: uppercase, every character that is not a letter or a digit (spaces,
// dashes, dots, slashes) dropped. "wx-12345", "WX 12345" and "wx12345" are all "WX12345".
QString normalisePlate(const QString &plate);
// Why a plate cannot be a car's: "enter the registration plate" (nothing left once normalised),
// "the plate is too long" (over 16 letters and digits). Empty when it can.
QString plateProblem(const QString &plate);

// A VIN as it is kept: trimmed, uppercase, spaces and dashes dropped.
QString normaliseVin(const QString &vin);
// Why a VIN (once normalised) is not one: "a VIN has 17 characters", "a VIN has no I, O or Q",
// "a VIN has letters and digits only". Empty for a valid VIN and for none. The check digit
// (position 9) is not enforced: many cars outside North America do not carry one.
QString vinProblem(const QString &vin);

struct CarDetails {
    QString id; // UUID text; empty for a car not stored yet
    QString plate; // as typed ("WX 12345"); matched as normalisePlate(plate)
    QString vin; // empty or 17 characters
    QString make;
    QString model;
    QString engine;
    QString gasKit; // the installed gas kit, free text
    QString customerName;
    QString customerPhone;
    QString notes;
    qint64 version = 0; // raised by every save; 0 for a car not stored yet
    QDateTime created; // UTC
    QDateTime changed; // UTC, the last save of the details

    // "WX 12345, Skoda Octavia 1.6": the plate, then make, model and engine where known.
    QString title() const;
};

enum class CarStatus {
    Done,
    BadPlate, // plateProblem() says why
    BadVin, // vinProblem() says why
    PlateTaken, // another car has this plate (normalised); `car` is that car
    ChangedElsewhere, // the car was saved since it was read ("changed on another laptop"); `car` is it now
    NotFound, // no car with this id
    Failed, // the database refused; the message says why
};

struct CarResult {
    CarStatus status = CarStatus::Failed;
    QString message; // one sentence for the fitter; empty when done
    CarDetails car; // Done: the car as stored now (id, version); PlateTaken, ChangedElsewhere: the other
    bool ok() const { return status == CarStatus::Done; }
};

// ---- visits -----------------------------------------------------------------------------------

// A 768-byte image is stored once by its content: the hash names it.
QString imageHash(const ImageBytes &image); // SHA-256, 64 lowercase hex digits

// Something a visit did besides its journal entries.
enum class EventKind : std::uint8_t {
    RestorePoint, // a restore point was written: detail = its file name
    FileLoaded, // a parameter file loaded into the controller: detail = its path
    FileSaved, // the image saved as a parameter file: detail = its path
    FileImported, // a parameter file taken into the records: detail = its path, image = its bytes
    FaultsRead, // the error memory read: codes = the fault codes (decimal), count = as the controller says
    FaultsErased, // the error memory erased
    TroubleCodesRead, // the car's OBD trouble codes read: codes = "P0300", ...
    TroubleCodesErased,
    Adaptation, // an adaptation's result: detail = what it found, as key=value pairs
    ServiceInterval, // the service interval changed or reset: detail = what, as key=value pairs
};
const char *eventKindName(EventKind kind); // "restore point", "file loaded", ... (stored this way)
std::optional<EventKind> eventKindFromName(const QString &name);

struct VisitEvent {
    QString id; // UUID text; made by addEvent when empty
    QDateTime time; // UTC
    EventKind kind = EventKind::FileLoaded;
    QString detail;
    QStringList codes;
    int count = 0;
    QString imageHash; // an image the event names (stored first with storeImage()), or empty
};

// A report written during a visit; the PDF itself is fetched with reportPdf().
struct VisitReport {
    QString id;
    QDateTime time; // UTC
    QString fileName; // the name it was saved under ("report WX12345 2026-05-12.pdf")
    qint64 size = 0; // bytes of the PDF
};

// How a visit was made, as the timeline names it: "window", "cli read", "cli write", "import"...
struct VisitStart {
    QString carId; // empty: an unassigned car, to be assigned later
    QDateTime time; // UTC; now when not valid
    QString source;
    QString port; // "COM3 (/dev/ttyUSB0)", a file's path, or empty
    int hardwareRevision = 0; // 0: not known
    int softwareRevision = 0;
    std::optional<ImageBytes> found; // the image read at connect
};

struct Visit {
    QString id;
    QString carId; // empty: unassigned
    QDateTime started; // UTC
    QDateTime ended; // UTC; not valid while the visit is open (or when the program ended without saying)
    QString source;
    QString port;
    int hardwareRevision = 0;
    int softwareRevision = 0;
    QString foundHash; // empty: no image read
    QString leftHash; // the image as left at the end or as last known; empty: as found
};

// A visit with all it holds, as a timeline shows it.
struct VisitRecord {
    Visit visit;
    std::vector<JournalEntry> entries; // newest first, as the journal reads them
    std::vector<VisitEvent> events; // oldest first
    std::vector<VisitReport> reports; // oldest first
};

// ---- recognition ------------------------------------------------------------------------------

enum class MatchKind {
    None, // a car not in the records
    Same, // the image is exactly as the car's latest visit left it
    Near, // the nearest car with the same revisions and at most NearLimit settings differing
};

// At most this many differences (counted as the compare dialog lists them: each setting, each map
// cell or axis point, each run of other bytes) for a car to be proposed as the nearest. A few
// settings and a retouched corner of a map stay within it; another car's calibration does not.
constexpr int NearLimit = 32;

struct Recognition {
    MatchKind kind = MatchKind::None;
    CarDetails car; // Same, Near
    QString visitId; // the car's latest visit, whose image as left was compared
    QDateTime leftAt; // when that visit ended (or began, when it did not say)
    ImageBytes left {}; // that image: compare it with the controller's to list the differences
    int differing = 0; // Near: settings that differ, as the compare dialog counts them
};

// ---- reading the journal back ----------------------------------------------------------------

// An entry with the visit and car it belongs to.
struct RecordedEntry {
    JournalEntry entry;
    QString visitId;
    QString carId; // empty: an unassigned visit
    QString plate; // the car's plate as typed; empty: unassigned
};

// Fills `changes` of every entry of the visit, in words: the entries replayed in their order on the
// visit's image as found (`found`, else the factory defaults; the entries' own before-values where
// they say otherwise), each
// described as the journal describes it, its settings named by `caption` (the chosen language; the
// field table's English captions when empty). Entries are kept as their bytes and frames only, so
// they are put into words where they are shown.
void describeVisitEntries(std::vector<JournalEntry> &entries, const std::optional<ImageBytes> &found,
    const TimeBases &timeBases, const FieldCaption &caption = {});

// ---- imports ----------------------------------------------------------------------------------

struct ImportResult {
    bool ok = false;
    bool alreadyImported = false; // the same file (by content) was taken in before: nothing added
    int entries = 0; // journal entries added
    int skipped = 0; // journal lines torn or malformed
    int visits = 0; // visits made for them
    QString message; // why not, or what was done, one sentence
};

// ---- where the records are ------------------------------------------------------------------------

// Where the records are and whether everything written is there. For records on a workshop's
// server: whether the server was reached at the last try, and how many of the laptop's writes wait
// in its outbox to be sent.
struct RecordsStatus {
    bool shared = false; // on a workshop's server (else a file of this laptop)
    QString where; // "the workshop server fitter@office/workshop" or the file's path
    bool reached = true; // the server answered at the last try (a file: always)
    int waiting = 0; // writes not on the server yet
    int refused = 0; // writes the server refused (kept in the laptop's file)
    QString problem; // why the server is not reached or does not take the writes; empty when fine
    QStringList notices; // since the last status(): cars taken as another laptop's, details refused
    QDateTime lastContact; // the last time the server answered (UTC)

    // The window's status line: "records: up to date", "records: offline, 3 waiting"; empty for
    // records in a file.
    QString line() const;
};

// ---- the records --------------------------------------------------------------------------------

class CarRecords {
public:
    CarRecords();
    ~CarRecords(); // closes the connection
    CarRecords(const CarRecords &) = delete;
    CarRecords &operator=(const CarRecords &) = delete;

    // $XDG_DATA_HOME/kelvane/records.sqlite (~/.local/share/kelvane/records.sqlite when the
    // variable is not set); the folder is made by open() when missing.
    static QString defaultLocation();

    // Opens (creating when missing) the records at `location`: a file path for SQLite, or a
    // workshop server's address (postgresql://USER@HOST[:PORT]/DB, RecordsLocation.h). Applies the
    // missing migrations; a database of a newer schema is refused and left as it is. False with
    // lastError() set when it cannot be used; the object is then closed.
    //
    // On a server, the laptop's own file (defaultLocation(), or `localFile`) keeps what the laptop
    // writes and an outbox of what waits to be sent; see SharedRecords.h. The first laptop on an
    // empty database makes the schema there. A server out of reach is no failure: the records
    // open and work goes on with the file, status() says so.
    bool open(const QString &location);
    bool open(const QString &location, const QString &localFile);
    // The records on a server alone, every call made there: for copying a laptop's records into a
    // server. False when the server cannot be reached or its records are newer.
    bool openServer(const QString &address);
    // Where the records are and whether all is sent (records on a server; a file is always so).
    RecordsStatus status();
    // Records on a server: reaches the server now, sends what waits and takes the server's cars,
    // and returns the status after it. A file: the status.
    RecordsStatus sync();
    void close();
    bool isOpen() const;
    QString location() const;
    // The schema version of the open database (SchemaVersion after open()).
    int schemaVersion() const;
    // Why the last call failed; empty after one that worked.
    QString lastError() const;

    // -- cars
    // Adds a car. PlateTaken names the car already there; a bad plate or VIN is refused.
    CarResult addCar(const CarDetails &details);
    // Saves the details of a stored car read at `details.version`; refused with ChangedElsewhere
    // when someone saved it since (nothing is overwritten), with PlateTaken for a plate of
    // another car.
    CarResult saveCar(const CarDetails &details);
    // "forget customer": clears the customer's name and phone; the car and its history stay.
    CarResult forgetCustomer(const QString &carId);
    std::optional<CarDetails> carById(const QString &id);
    // By the plate in any spelling ("wx-12345" finds "WX 12345").
    std::optional<CarDetails> carByPlate(const QString &plate);
    // Cars whose plate (normalised) or VIN starts with the text, or whose plate, customer, make or
    // model contains it; ordered by plate. Empty text: every car. At most `limit` (0: no limit).
    std::vector<CarDetails> searchCars(const QString &text, int limit = 200);
    int carCount();

    // -- visits
    // Starts a visit; its id, empty when it could not be stored.
    QString beginVisit(const VisitStart &start);
    // The image the controller holds now, at the end of the visit or as last known, with the time.
    bool setImageLeft(const QString &visitId, const ImageBytes &image, const QDateTime &time = {});
    // Ends the visit (image as left, when given).
    bool endVisit(const QString &visitId, const QDateTime &time = {}, const ImageBytes *left = nullptr);
    // Gives an unassigned visit (or one given to the wrong car) its car.
    bool assignVisit(const QString &visitId, const QString &carId);
    std::optional<Visit> visit(const QString &visitId);
    // Visits with no car yet, newest first.
    std::vector<Visit> unassignedVisits(int limit = 200);

    // Appends a journal entry to the visit (committed when it returns).
    bool appendEntry(const QString &visitId, const JournalEntry &entry);
    // Appends an event; its id and time are made when empty.
    bool addEvent(const QString &visitId, const VisitEvent &event);
    // Keeps a report with the visit; the report's id, empty when it could not be stored.
    QString addReport(
        const QString &visitId, const QString &fileName, const QByteArray &pdf, const QDateTime &time = {});
    std::optional<QByteArray> reportPdf(const QString &reportId);
    // Stores an image (once by content); its hash, empty on failure.
    QString storeImage(const ImageBytes &image);
    std::optional<ImageBytes> image(const QString &hash);

    // A car's visits, newest first, each with its entries, events and reports.
    std::vector<VisitRecord> timeline(const QString &carId);
    // One visit with all it holds.
    std::optional<VisitRecord> visitRecord(const QString &visitId);
    // The visit of `carId` on calendar day `day` (local time) that a report of that day goes with:
    // the latest one that day; empty when none.
    QString visitOfDay(const QString &carId, const QDate &day);
    // Every visit of `carId` on calendar day `day` (local time), newest first (kelvane-cli makes a
    // visit of each command: a report of the day lists the changes of them all).
    std::vector<QString> visitsOfDay(const QString &carId, const QDate &day);
    // Journal entries of every car and visit, newest first; at most `limit` (0: all).
    std::vector<RecordedEntry> entries(int limit = 0);

    // -- recognition
    // Which car the controller's image belongs to: the same bytes as a car's latest visit left,
    // else the nearest car whose latest visit had the same revisions and at most NearLimit
    // settings differing (fewest first, then the latest visit), else none.
    Recognition recognise(
        const ImageBytes &image, int hardwareRevision, int softwareRevision, const TimeBases &timeBases);

    // -- imports
    // A journal folder of the older kind (journal.jsonl and its parts): its entries go into
    // visits, one per day and controller, of `carId` (empty: unassigned). Each file is taken in
    // once: a file imported before (by content) adds nothing.
    ImportResult importJournalFolder(const QString &folder, const QString &carId = {});
    // One journal file (a .jsonl of the older kind), the same way.
    ImportResult importJournalFile(const QString &path, const QString &carId = {});
    // A parameter file: a visit of `carId` (empty: unassigned) dated by the file's time, found and
    // left as the file's image (at most 768 bytes; a shorter file fills the rest with zeros).
    ImportResult importParameterFile(const QString &path, const QString &carId = {});
    // Whether a file with this content was imported already.
    bool wasImported(const QByteArray &content);

    // The connection's name (for tests that look at the database directly).
    QString connectionName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The journal's sink in the records: each entry goes to the current visit (and to an unassigned
// visit begun on the spot when none is current). readAll() reads every entry of the records.
class RecordsJournal : public JournalSink {
public:
    // readAll() reads at most this many entries, the newest.
    static constexpr int HistoryLimit = 5000;

    explicit RecordsJournal(CarRecords &records);
    // The visit the entries go to from now on; empty: the next entry begins an unassigned one.
    void setVisit(const QString &visitId);
    QString visitId() const { return m_visit; }
    // What a visit begun on the spot is started with (source, port, revisions).
    void setVisitStart(const VisitStart &start) { m_start = start; }
    // The time bases entries are put into words with when read back (the session's; it must
    // outlive the sink); the 57600-baud ones when not set.
    void setTimeBases(const TimeBases *timeBases) { m_timeBases = timeBases; }

    bool append(const JournalEntry &entry, QString *error) override;
    // Every entry of the records (the newest HistoryLimit), newest first, put into words.
    JournalReadResult readAll() const override;

private:
    CarRecords &m_records;
    QString m_visit;
    VisitStart m_start;
    const TimeBases *m_timeBases = nullptr;
};

} // namespace kelvane::records
