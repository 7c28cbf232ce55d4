/*
 * Fronts a laptop's records file and a workshop server behind one set of record calls. Car lookups
 * and edits try the server first and fall back to the file, while visits, entries, reports, images
 * and imports are written to the file and later sent by a SyncWorker on its own thread. The worker
 * uses its own connections: it drains the outbox on a one-minute timer and after each write, and
 * pulls the server's cars once nothing waits. Both sides share a SyncState guarded by its mutex,
 * whose condition variable is signalled as the worker's view of the server changes. open()
 * prepares the outbox and its triggers on the laptop's connection before the worker starts, and
 * waits briefly for the worker's first attempt.
 */
#include "SharedRecords.h"

#include "RecordsSync.h"

#include <QSqlDatabase>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

namespace kelvane::records {

namespace {

// How often a server out of reach is tried again.
constexpr int RetryMs = 60 * 1000;
// How long open() waits for the first contact with the server before it goes on with the
// laptop's file (the contact goes on behind).
constexpr auto FirstContactWait = std::chrono::seconds(4);

// The false argument asks Qt to hand back the named connection without opening it, so a closed
// connection stays closed.
QSqlDatabase connectionOf(const CarRecords &records)
{
    return QSqlDatabase::database(records.connectionName(), false);
}

bool stillConnected(const CarRecords &records)
{
    QSqlDatabase db = connectionOf(records);
    return sync::stillConnected(db);
}

} // namespace

// The checks run in order, so refused lines are shown only when the server is reached and nothing
// waits. For example, reached with 0 waiting and 2 refused gives "records: 2 refused by the
// server", while unreached with 3 waiting gives "records: offline, 3 waiting".
QString RecordsStatus::line() const
{
    if (!shared)
        return {};
    if (!reached)
        return QStringLiteral("records: offline, %1 waiting").arg(waiting);
    if (waiting > 0)
        return QStringLiteral("records: sending, %1 waiting").arg(waiting);
    if (refused > 0)
        return QStringLiteral("records: %1 refused by the server").arg(refused);
    return QStringLiteral("records: up to date");
}

// ---- the sync thread ------------------------------------------------------------------------------

SyncWorker::SyncWorker(const RecordsLocation &server, const QString &localFile, std::shared_ptr<SyncState> state)
    : m_location(server)
    , m_localFile(localFile)
    , m_state(std::move(state))
{
}

SyncWorker::~SyncWorker() = default;

// Runs on the worker thread, through the QThread::started connection made in open(). It opens a
// second CarRecords on the same file, separate from the laptop side's connection.
void SyncWorker::start()
{
    m_local = std::make_unique<CarRecords>();
    if (!m_local->open(m_localFile)) {
        // Returning here leaves no timer and no fullSync, so contacts stays 0 and open() waits the
        // whole FirstContactWait before going on.
        setReached(false, m_local->lastError());
        return;
    }
    // Created here on the worker thread and parented to the worker, so its timeouts run fullSync
    // on this thread and it is deleted with the worker.
    m_timer = new QTimer(this);
    m_timer->setInterval(RetryMs);
    QObject::connect(m_timer, &QTimer::timeout, this, &SyncWorker::fullSync);
    m_timer->start();
    // The immediate first sync is what raises contacts and wakes open() before the first timeout.
    fullSync();
}

// The fields are written under the lock and waiters are woken after it is released. lastContact
// moves only on success, so it keeps the time of the last good contact while out of reach.
void SyncWorker::setReached(bool reached, const QString &problem)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->reached = reached;
        m_state->problem = problem;
        if (reached)
            m_state->lastContact = QDateTime::currentDateTimeUtc();
    }
    m_state->changed.notify_all();
}

// Returns true at once while the current server connection still answers; otherwise it makes a
// fresh CarRecords and opens the server under that object's connection name.
bool SyncWorker::connect()
{
    // (m_server only names the connection: it is made by openServerDatabase.)
    if (m_server && stillConnected(*m_server))
        return true;
    m_server = std::make_unique<CarRecords>();
    const sync::ServerOpen opened = sync::openServerDatabase(m_location, m_server->connectionName());
    if (!opened.ok) {
        {
            // Reached but not usable (newer records, a database of other tables, a schema this
            // role may not make): refused, not out of reach.
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Reached but not ok marks a refused schema; not reached leaves it false, so open()
            // fails only on refused records and never on a server that is merely out of reach.
            m_state->refusedSchema = opened.reached;
        }
        m_server.reset();
        setReached(false, opened.error);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->refusedSchema = false;
    }
    return true;
}

// The inner block drops its QSqlDatabase copies before m_server may be reset below, on a lost
// connection.
void SyncWorker::drain(bool retryRefused)
{
    sync::DrainResult sent;
    QString problem;
    {
        QSqlDatabase local = connectionOf(*m_local);
        QSqlDatabase server = connectionOf(*m_server);
        sent = sync::drain(local, server);
        if (sent.ok) {
            // Lines the server refused before are tried again with every full sync; they stay set
            // aside while refused.
            if (retryRefused && sync::refusedCount(local) > 0) {
                // Runs only after the main drain succeeded, so refused lines are retried only once
                // the normal outbox is empty.
                const sync::DrainResult again = sync::retryRefused(local, server);
                sent.notices += again.notices;
                // The main drain succeeded to get here, so only the retry can report a lost
                // connection at this point.
                sent.connectionLost = again.connectionLost;
                if (!again.ok && !again.error.isEmpty())
                    problem = again.error;
            }
        } else {
            problem = sent.error;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->notices += sent.notices;
    }
    if (sent.connectionLost) {
        m_server.reset();
        setReached(false, QStringLiteral("%1 went away: %2").arg(m_location.describe(), sent.error));
        return;
    }
    // The server counts as reached even with a problem; an empty problem clears one left by an
    // earlier sync.
    setReached(true, problem);
}

// Sends first, then pulls the server's cars only while the server is still reached and the outbox
// is empty, so the server is read after this laptop's own changes have reached it.
void SyncWorker::fullSync()
{
    if (m_local && m_local->isOpen() && connect()) {
        drain(true);
        bool reached = false;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            reached = m_state->reached;
        }
        QSqlDatabase local = connectionOf(*m_local);
        if (reached && m_server && sync::waitingCount(local) == 0) {
            QSqlDatabase server = connectionOf(*m_server);
            const sync::PullResult pulled = sync::pullCars(local, server);
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->notices += pulled.notices;
            // A pull error is recorded only when the drain left no problem, so the first failure
            // of the round is the one reported.
            if (!pulled.ok && m_state->problem.isEmpty())
                m_state->problem = pulled.error;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Counted on every call, even when the file is closed or the server refused, so open()'s
        // wait ends after the first attempt whatever its outcome.
        ++m_state->contacts;
    }
    m_state->changed.notify_all();
}

// Never reconnects and never retries refused lines: it drains only when the last full sync reached
// the server; otherwise the timer's next full sync sends what waits.
void SyncWorker::sendSoon()
{
    bool reached = false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        reached = m_state->reached;
    }
    if (reached && m_local && m_local->isOpen() && m_server)
        drain(false);
}

// Invoked from close() with a blocking queued call, so it runs on the worker thread and sends what
// waits once more before both connections are dropped.
void SyncWorker::stop()
{
    if (m_timer)
        m_timer->stop();
    sendSoon();
    m_server.reset();
    m_local.reset();
}

// ---- the laptop's side ----------------------------------------------------------------------------

SharedRecords::SharedRecords()
    : m_state(std::make_shared<SyncState>())
{
}

SharedRecords::~SharedRecords()
{
    close();
}

bool SharedRecords::open(const RecordsLocation &server, const QString &localFile)
{
    close();
    m_error.clear();
    m_location = server;
    // Checked before the file is touched, so a missing driver leaves nothing open.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        m_error = QStringLiteral("Qt's PostgreSQL driver is missing (Debian package libqt6sql6-psql)");
        return false;
    }
    if (!m_local.open(localFile)) {
        m_error = QStringLiteral("this laptop's own records: %1").arg(m_local.lastError());
        return false;
    }
    QString why;
    bool prepared = false;
    {
        QSqlDatabase local = connectionOf(m_local);
        // The outbox tables must exist before the triggers that fill them; the && skips the
        // triggers when preparing fails, leaving why set by whichever step failed.
        prepared = sync::prepareOutbox(local, &why) && sync::installOutboxTriggers(local, &why);
    }
    if (!prepared) {
        m_error = QStringLiteral("this laptop's own records: %1").arg(why);
        m_local.close();
        return false;
    }
    // A fresh SyncState for each open, so contacts, notices and problems of an earlier worker do
    // not carry over.
    m_state = std::make_shared<SyncState>();
    m_worker = new SyncWorker(server, m_local.location(), m_state);
    // The worker is made without a parent and moved before the thread starts, so start and every
    // queued call run on m_thread.
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::started, m_worker, &SyncWorker::start);
    m_thread.start();
    bool refused = false;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // Waits up to four seconds for the first fullSync to finish; on a timeout it goes on with
        // refusedSchema still false.
        m_state->changed.wait_for(lock, FirstContactWait, [this] { return m_state->contacts > 0; });
        refused = m_state->refusedSchema;
        why = m_state->problem;
    }
    // Only a refused schema fails open; a server out of reach still opens, and calls are then
    // served from the file.
    if (refused) {
        close();
        m_error = why;
        return false;
    }
    m_open = true;
    return true;
}

// stop runs to completion on the worker thread before the thread is quit and joined; the worker is
// deleted only once its thread has finished.
void SharedRecords::close()
{
    if (m_worker) {
        QMetaObject::invokeMethod(m_worker, "stop", Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_worker;
        m_worker = nullptr;
    }
    m_server.close();
    m_local.close();
    m_open = false;
}

// Reports unreached while the schema is refused. Notices move from the shared state into m_notices
// and are cleared from both, so each notice is returned by exactly one status() call.
RecordsStatus SharedRecords::status()
{
    RecordsStatus s;
    s.shared = true;
    s.where = m_location.describe();
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        s.reached = m_state->reached && !m_state->refusedSchema;
        s.problem = m_state->problem;
        s.lastContact = m_state->lastContact;
        m_notices += m_state->notices;
        m_state->notices.clear();
    }
    if (m_open) {
        QSqlDatabase local = connectionOf(m_local);
        // Clamped at 0 so an unreadable outbox, counted as -1, shows as nothing waiting.
        s.waiting = std::max(0, sync::waitingCount(local));
        s.refused = std::max(0, sync::refusedCount(local));
    }
    s.notices = m_notices;
    m_notices.clear();
    return s;
}

// Blocks the caller until a whole fullSync, with its drain, retry and pull, has run on the worker
// thread.
RecordsStatus SharedRecords::sync()
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, "fullSync", Qt::BlockingQueuedConnection);
    return status();
}

// Follows the worker's view: while the worker last found the server out of reach or refused, no
// laptop-side call tries it. The laptop's own server connection is opened lazily on first use.
bool SharedRecords::serverReady()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (!m_state->reached || m_state->refusedSchema)
            return false;
    }
    if (m_server.isOpen())
        return true;
    if (m_server.openServer(m_location.url))
        return true;
    // Marks the server unreached for both sides; it stays so until the worker's next full sync
    // reaches it again.
    outOfReach(m_server.lastError());
    return false;
}

void SharedRecords::outOfReach(const QString &why)
{
    m_server.close();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->reached = false;
    m_state->problem = why;
}

// Counts the call as served when it left no error, or when its error came with the connection
// still answering. Then the call's own error, possibly empty, goes to m_error, which callers read
// to tell "no result" from a failed query. A dropped connection is closed and the call tried once
// more after serverReady reopens it; a second drop marks the server out of reach and returns
// false.
template <typename F> bool SharedRecords::onServer(F call)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!serverReady())
            return false;
        call();
        if (m_server.lastError().isEmpty() || stillConnected(m_server)) {
            m_error = m_server.lastError();
            return true;
        }
        // The connection was dropped (the server restarted, the network came and went): made
        // again once before the server counts as out of reach.
        const QString why = m_server.lastError();
        m_server.close();
        if (attempt == 1)
            outOfReach(QStringLiteral("%1 went away: %2").arg(m_location.describe(), why));
    }
    return false;
}

// Queued and not waited for; sendSoon runs later on the worker thread.
void SharedRecords::written()
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, "sendSoon", Qt::QueuedConnection);
}

// Copies the server's car into the file with the connection quiet, so the copy adds nothing to the
// outbox. It is skipped when the file already holds that version, when there is no id, or when the
// laptop's server connection is closed. A failed copy is ignored.
void SharedRecords::keepCar(const CarDetails &car)
{
    if (car.id.isEmpty() || !m_server.isOpen())
        return;
    if (const std::optional<CarDetails> have = m_local.carById(car.id); have && have->version == car.version)
        return;
    QSqlDatabase local = connectionOf(m_local);
    QSqlDatabase server = connectionOf(m_server);
    sync::setQuiet(local, true);
    QString why;
    sync::takeCar(local, server, car.id, &why);
    sync::setQuiet(local, false);
}

// Resolves the alias, then fetches the car from the server, quietly, when the file lacks it, so
// rows written under the id refer to a car the file holds. The id is returned even when that fetch
// fails or the server is out of reach.
QString SharedRecords::localCar(const QString &carId)
{
    if (carId.isEmpty())
        return carId;
    QSqlDatabase local = connectionOf(m_local);
    const QString id = sync::carAlias(local, carId);
    if (m_local.carById(id))
        return id;
    if (serverReady()) {
        QSqlDatabase server = connectionOf(m_server);
        sync::setQuiet(local, true);
        QString why;
        sync::takeCar(local, server, id, &why);
        sync::setQuiet(local, false);
    }
    return id;
}

// A call made on the file: its error is the records' error.
template <typename T> T SharedRecords::local(T value)
{
    m_error = m_local.lastError();
    return value;
}

// ---- cars -----------------------------------------------------------------------------------------

CarResult SharedRecords::addCar(const CarDetails &details)
{
    CarResult r;
    // keepCar is given r.car for PlateTaken as well, so the file takes the server's car holding
    // that plate; keepCar skips a car with an empty id.
    if (onServer([&] { r = m_server.addCar(details); })) {
        if (r.ok() || r.status == CarStatus::PlateTaken)
            keepCar(r.car);
        return r;
    }
    // Out of reach, the car is added to the file and written() queues it for sending.
    r = m_local.addCar(details);
    written();
    return local(r);
}

CarResult SharedRecords::saveCar(const CarDetails &details)
{
    // The alias is taken first, so a car that lost to another laptop's car of the same plate is
    // saved on the winner.
    CarDetails d = details;
    d.id = sync::carAlias(connectionOf(m_local), d.id);
    CarResult r;
    // A car added out of reach and not sent yet is saved in the file.
    if (onServer([&] { r = m_server.saveCar(d); }) && r.status != CarStatus::NotFound) {
        // For ChangedElsewhere the server's details are copied into the file, so the laptop holds
        // what the server kept.
        if (r.ok() || r.status == CarStatus::ChangedElsewhere || r.status == CarStatus::PlateTaken)
            keepCar(r.car);
        return r;
    }
    r = m_local.saveCar(d);
    written();
    return local(r);
}

CarResult SharedRecords::forgetCustomer(const QString &carId)
{
    const QString id = sync::carAlias(connectionOf(m_local), carId);
    CarResult r;
    // A NotFound from the server falls through to the file, just as in saveCar.
    if (onServer([&] { r = m_server.forgetCustomer(id); }) && r.status != CarStatus::NotFound) {
        if (r.ok())
            keepCar(r.car);
        return r;
    }
    r = m_local.forgetCustomer(id);
    written();
    return local(r);
}

std::optional<CarDetails> SharedRecords::carById(const QString &id)
{
    const QString key = sync::carAlias(connectionOf(m_local), id);
    std::optional<CarDetails> car;
    // No car and no error from the server falls through to the file, where a car not yet sent may
    // be; a server error returns no car along with that error.
    if (onServer([&] { car = m_server.carById(key); }) && (car || !m_error.isEmpty())) {
        if (car)
            keepCar(*car);
        return car;
    }
    return local(m_local.carById(key));
}

std::optional<CarDetails> SharedRecords::carByPlate(const QString &plate)
{
    std::optional<CarDetails> car;
    if (onServer([&] { car = m_server.carByPlate(plate); }) && (car || !m_error.isEmpty())) {
        if (car)
            keepCar(*car);
        return car;
    }
    return local(m_local.carByPlate(plate));
}

std::vector<CarDetails> SharedRecords::searchCars(const QString &text, int limit)
{
    std::vector<CarDetails> cars;
    // A reached server's result is returned alone, so cars still waiting in the outbox are not
    // found by search.
    if (onServer([&] { cars = m_server.searchCars(text, limit); }))
        return cars;
    return local(m_local.searchCars(text, limit));
}

int SharedRecords::carCount()
{
    int n = 0;
    if (onServer([&] { n = m_server.carCount(); }))
        return n;
    return local(m_local.carCount());
}

// ---- visits ---------------------------------------------------------------------------------------

QString SharedRecords::beginVisit(const VisitStart &start)
{
    VisitStart s = start;
    // Visits are always begun in the file; localCar first makes sure the file holds the car.
    s.carId = localCar(s.carId);
    const QString id = m_local.beginVisit(s);
    written();
    return local(id);
}

bool SharedRecords::setImageLeft(const QString &visitId, const ImageBytes &image, const QDateTime &time)
{
    const bool ok = m_local.setImageLeft(visitId, image, time);
    written();
    return local(ok);
}

bool SharedRecords::endVisit(const QString &visitId, const QDateTime &time, const ImageBytes *left)
{
    const bool ok = m_local.endVisit(visitId, time, left);
    written();
    return local(ok);
}

bool SharedRecords::assignVisit(const QString &visitId, const QString &carId)
{
    const QString car = localCar(carId);
    // A visit the file does not hold can only be assigned on the server, and fails when the server
    // is out of reach.
    if (!m_local.visit(visitId)) {
        // Another laptop's visit: assigned on the server itself.
        bool ok = false;
        if (onServer([&] { ok = m_server.assignVisit(visitId, car); }))
            return ok;
        m_error = QStringLiteral("the visit is not in this laptop's records and the workshop server is out of reach");
        return false;
    }
    const bool ok = m_local.assignVisit(visitId, car);
    written();
    return local(ok);
}

std::optional<Visit> SharedRecords::visit(const QString &visitId)
{
    // The file is tried first, so this laptop's unsent visits are found before the server is
    // asked.
    if (std::optional<Visit> v = m_local.visit(visitId))
        return local(v);
    std::optional<Visit> v;
    if (onServer([&] { v = m_server.visit(visitId); }))
        return v;
    return local(v);
}

std::vector<Visit> SharedRecords::unassignedVisits(int limit)
{
    std::vector<Visit> visits = m_local.unassignedVisits(limit);
    const QString localError = m_local.lastError();
    std::vector<Visit> theirs;
    // When the server fails, the file's error stands; when it answers, m_error is the server's.
    if (!onServer([&] { theirs = m_server.unassignedVisits(limit); }))
        m_error = localError;
    std::set<QString> have;
    for (const Visit &v : visits)
        have.insert(v.id);
    for (const Visit &v : theirs)
        if (!have.count(v.id))
            visits.push_back(v);
    // Newest first, ties broken by id descending, so the order is the same whichever side each
    // visit came from.
    std::sort(visits.begin(), visits.end(),
        [](const Visit &a, const Visit &b) { return a.started != b.started ? a.started > b.started : a.id > b.id; });
    // The merge may hold up to twice the limit, for example 10 from each side with limit 10, and
    // keeps the 10 newest; a limit of 0 or less keeps all.
    if (limit > 0 && static_cast<int>(visits.size()) > limit)
        visits.resize(static_cast<std::size_t>(limit));
    return visits;
}

bool SharedRecords::appendEntry(const QString &visitId, const JournalEntry &entry)
{
    const bool ok = m_local.appendEntry(visitId, entry);
    written();
    return local(ok);
}

bool SharedRecords::addEvent(const QString &visitId, const VisitEvent &event)
{
    const bool ok = m_local.addEvent(visitId, event);
    written();
    return local(ok);
}

QString SharedRecords::addReport(
    const QString &visitId, const QString &fileName, const QByteArray &pdf, const QDateTime &time)
{
    const QString id = m_local.addReport(visitId, fileName, pdf, time);
    written();
    return local(id);
}

std::optional<QByteArray> SharedRecords::reportPdf(const QString &reportId)
{
    if (std::optional<QByteArray> pdf = m_local.reportPdf(reportId))
        return local(pdf);
    std::optional<QByteArray> pdf;
    if (onServer([&] { pdf = m_server.reportPdf(reportId); }))
        return pdf;
    return local(pdf);
}

QString SharedRecords::storeImage(const ImageBytes &image)
{
    const QString hash = m_local.storeImage(image);
    written();
    return local(hash);
}

std::optional<ImageBytes> SharedRecords::image(const QString &hash)
{
    if (std::optional<ImageBytes> i = m_local.image(hash))
        return local(i);
    std::optional<ImageBytes> i;
    if (onServer([&] { i = m_server.image(hash); }))
        return i;
    return local(i);
}

std::vector<VisitRecord> SharedRecords::timeline(const QString &carId)
{
    const QString car = sync::carAlias(connectionOf(m_local), carId);
    // This laptop's own visits as its file holds them (with what waits to be sent), the others'
    // from the server.
    std::vector<VisitRecord> records = m_local.timeline(car);
    const QString localError = m_local.lastError();
    std::vector<VisitRecord> theirs;
    // Out of reach, the file's visits are returned alone, with the file's error.
    if (!onServer([&] { theirs = m_server.timeline(car); })) {
        m_error = localError;
        return records;
    }
    std::set<QString> have;
    for (const VisitRecord &r : records)
        have.insert(r.visit.id);
    for (VisitRecord &r : theirs)
        if (!have.count(r.visit.id))
            records.push_back(std::move(r));
    std::sort(records.begin(), records.end(), [](const VisitRecord &a, const VisitRecord &b) {
        return a.visit.started != b.visit.started ? a.visit.started > b.visit.started : a.visit.id > b.visit.id;
    });
    return records;
}

std::optional<VisitRecord> SharedRecords::visitRecord(const QString &visitId)
{
    if (std::optional<VisitRecord> r = m_local.visitRecord(visitId))
        return local(r);
    std::optional<VisitRecord> r;
    if (onServer([&] { r = m_server.visitRecord(visitId); }))
        return r;
    return local(r);
}

QString SharedRecords::visitOfDay(const QString &carId, const QDate &day)
{
    const QString car = sync::carAlias(connectionOf(m_local), carId);
    const QString mine = m_local.visitOfDay(car, day);
    const QString localError = m_local.lastError();
    QString theirs;
    std::optional<Visit> a, b;
    // The server's visit is fetched inside the same call, so its failure counts as a server
    // failure too.
    if (!onServer([&] {
            theirs = m_server.visitOfDay(car, day);
            if (!mine.isEmpty() && !theirs.isEmpty() && mine != theirs)
                b = m_server.visit(theirs);
        })) {
        m_error = localError;
        return mine;
    }
    if (mine.isEmpty() || theirs.isEmpty() || mine == theirs)
        return mine.isEmpty() ? theirs : mine;
    a = m_local.visit(mine);
    // When both sides give a different visit of that day, the one that started later wins; for
    // example, a file visit at 09:00 and a server visit at 11:00 give the server's. Without both
    // start times the file's visit stays.
    return (a && b && b->started > a->started) ? theirs : mine;
}

std::vector<QString> SharedRecords::visitsOfDay(const QString &carId, const QDate &day)
{
    const QString car = sync::carAlias(connectionOf(m_local), carId);
    std::vector<QString> ids = m_local.visitsOfDay(car, day);
    const QString localError = m_local.lastError();
    std::vector<QString> theirs;
    if (!onServer([&] { theirs = m_server.visitsOfDay(car, day); })) {
        m_error = localError;
        return ids;
    }
    bool added = false;
    for (const QString &id : theirs)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
            added = true;
        }
    if (added) {
        // Newest first, as each side gives them.
        std::map<QString, QDateTime> started;
        // visit() may ask the server again for each id. An id whose visit is not found gets a
        // default QDateTime through operator[], and stable_sort keeps equal start times in their
        // merged order.
        for (const QString &id : ids)
            if (const std::optional<Visit> v = visit(id))
                started[id] = v->started;
        std::stable_sort(
            ids.begin(), ids.end(), [&](const QString &a, const QString &b) { return started[a] > started[b]; });
    }
    return ids;
}

std::vector<RecordedEntry> SharedRecords::entries(int limit)
{
    std::vector<RecordedEntry> out = m_local.entries(limit);
    const QString localError = m_local.lastError();
    std::vector<RecordedEntry> theirs;
    if (!onServer([&] { theirs = m_server.entries(limit); })) {
        m_error = localError;
        return out;
    }
    // An entry is known by its visit, its moment and its action (the records give no other id).
    auto key = [](const RecordedEntry &e) {
        // For example, visit v1 at epoch 1700000000000 ms with action "x" gives the key
        // "v1\n1700000000000\nx", so the same entry from both sides is kept once.
        return QStringLiteral("%1\n%2\n%3").arg(e.visitId).arg(e.entry.time.toMSecsSinceEpoch()).arg(e.entry.action);
    };
    std::set<QString> have;
    for (const RecordedEntry &e : out)
        have.insert(key(e));
    for (RecordedEntry &e : theirs)
        if (!have.count(key(e)))
            out.push_back(std::move(e));
    // stable_sort keeps entries with the same time in order, the file's before the server's.
    std::stable_sort(out.begin(), out.end(),
        [](const RecordedEntry &a, const RecordedEntry &b) { return a.entry.time > b.entry.time; });
    if (limit > 0 && static_cast<int>(out.size()) > limit)
        out.resize(static_cast<std::size_t>(limit));
    return out;
}

Recognition SharedRecords::recognise(
    const ImageBytes &image, int hardwareRevision, int softwareRevision, const TimeBases &timeBases)
{
    Recognition r;
    // Recognition uses the server's records while reached, and the file's otherwise.
    if (onServer([&] { r = m_server.recognise(image, hardwareRevision, softwareRevision, timeBases); }))
        return r;
    return local(m_local.recognise(image, hardwareRevision, softwareRevision, timeBases));
}

ImportResult SharedRecords::importJournalFolder(const QString &folder, const QString &carId)
{
    // The car id is resolved and, when missing, fetched before the import writes rows that refer
    // to it.
    const ImportResult r = m_local.importJournalFolder(folder, localCar(carId));
    written();
    return local(r);
}

ImportResult SharedRecords::importJournalFile(const QString &path, const QString &carId)
{
    const ImportResult r = m_local.importJournalFile(path, localCar(carId));
    written();
    return local(r);
}

ImportResult SharedRecords::importParameterFile(const QString &path, const QString &carId)
{
    const ImportResult r = m_local.importParameterFile(path, localCar(carId));
    written();
    return local(r);
}

bool SharedRecords::wasImported(const QByteArray &content)
{
    // A match in the file answers without asking the server; no match checks the server, and out
    // of reach the answer is false.
    if (m_local.wasImported(content))
        return local(true);
    bool was = false;
    if (onServer([&] { was = m_server.wasImported(content); }))
        return was;
    return local(false);
}

} // namespace kelvane::records
