#include "CarVisit.h"

#include "ChangeJournal.h"
#include "ControllerSession.h"

#include <algorithm>

namespace kelvane {

CarVisit::CarVisit(
    records::CarRecords &records, records::RecordsJournal &sink, ChangeJournal &journal, const TimeBases &timeBases)
    : m_records(records)
    , m_journal(journal)
    , m_sink(sink)
    , m_timeBases(timeBases)
{
}

CarVisit::~CarVisit()
{
    if (m_journal.sink() == &m_sink)
        m_journal.setSink(nullptr);
}

bool CarVisit::open(const QString &location, QString *error)
{
    // Records opened now replace any still waiting to be opened.
    m_pending.reset();
    return openAt(location, error);
}

bool CarVisit::openAt(const QString &location, QString *error) const
{
    if (!m_records.open(location)) {
        m_openError = m_records.lastError();
        if (error)
            *error = m_openError;
        m_journal.setSink(nullptr);
        return false;
    }
    m_openError.clear();
    m_sink.setTimeBases(&m_timeBases);
    m_journal.setSink(&m_sink);
    return true;
}

void CarVisit::openLater(const QString &location, OpenedHandler opened)
{
    m_pending = PendingOpen { location, std::move(opened) };
}

bool CarVisit::openPending() const
{
    if (!m_pending)
        return m_records.isOpen();
    // Taken out first: whatever the handler does, these records are tried once.
    const PendingOpen pending = std::move(*m_pending);
    m_pending.reset();
    QString error;
    const bool ok = openAt(pending.location, &error);
    if (pending.opened)
        pending.opened(ok, error);
    return ok;
}

bool CarVisit::available() const
{
    return openPending();
}

void CarVisit::begin(
    const ControllerSession &s, const std::optional<ImageBytes> &found, const QString &port, const QString &source)
{
    if (active())
        end(nullptr);
    m_car.reset();
    m_recognition = {};
    m_found = found;
    for (bool &noted : m_faultsNoted)
        noted = false;
    if (!available())
        return;
    records::VisitStart start;
    start.time = QDateTime::currentDateTimeUtc();
    start.source = source;
    start.port = port;
    start.hardwareRevision = s.conn.HardwareRevision;
    start.softwareRevision = s.conn.SoftwareRevision;
    start.found = found;
    m_visitId = m_records.beginVisit(start);
    m_started = start.time;
    // An entry made before the visit could be stored begins an unassigned visit of its own.
    m_sink.setVisitStart(start);
    m_sink.setVisit(m_visitId);
    if (found)
        m_recognition = m_records.recognise(*found, s.conn.HardwareRevision, s.conn.SoftwareRevision, s.timeBases);
    notify();
}

void CarVisit::end(const ImageBytes *left)
{
    if (!active())
        return;
    m_records.endVisit(m_visitId, QDateTime::currentDateTimeUtc(), left);
    m_visitId.clear();
    m_sink.setVisit(QString());
    m_car.reset();
    m_recognition = {};
    m_found.reset();
    notify();
}

void CarVisit::keepLastKnown(const ImageBytes &image)
{
    if (active())
        m_records.setImageLeft(m_visitId, image, QDateTime::currentDateTimeUtc());
}

bool CarVisit::assign(const records::CarDetails &car, QString *error)
{
    if (!active()) {
        if (error)
            *error = QStringLiteral("No controller is connected: there is no visit to give a car.");
        return false;
    }
    if (!m_records.assignVisit(m_visitId, car.id)) {
        if (error)
            *error = m_records.lastError();
        return false;
    }
    m_car = car;
    notify();
    return true;
}

void CarVisit::carChanged(const records::CarDetails &car)
{
    if (m_car && m_car->id == car.id) {
        m_car = car;
        notify();
    }
}

void CarVisit::note(records::EventKind kind, const QString &detail, const QStringList &codes, int count)
{
    if (!active())
        return;
    // After an erase the next list read is noted whatever it holds.
    if (kind == records::EventKind::FaultsErased)
        m_faultsNoted[0] = false;
    else if (kind == records::EventKind::TroubleCodesErased)
        m_faultsNoted[1] = false;
    records::VisitEvent event;
    event.time = QDateTime::currentDateTimeUtc();
    event.kind = kind;
    event.detail = detail;
    event.codes = codes;
    event.count = count;
    m_records.addEvent(m_visitId, event);
}

void CarVisit::noteFaults(records::EventKind kind, const QStringList &codes, int count)
{
    const int which = kind == records::EventKind::TroubleCodesRead ? 1 : 0;
    if (!active() || (m_faultsNoted[which] && m_lastFaults[which] == codes))
        return;
    m_faultsNoted[which] = true;
    m_lastFaults[which] = codes;
    note(kind, QString(), codes, count);
}

QString CarVisit::keepReport(const QString &fileName, const QByteArray &pdf)
{
    if (!active())
        return QString();
    return m_records.addReport(m_visitId, fileName, pdf, QDateTime::currentDateTimeUtc());
}

std::vector<JournalEntry> CarVisit::visitEntries(std::uint32_t connectionId) const
{
    std::vector<JournalEntry> out;
    const std::vector<JournalEntry> &run = m_journal.runEntries();
    if (active()) {
        if (const std::optional<records::VisitRecord> v = m_records.visitRecord(m_visitId))
            out = v->entries;
        for (const JournalEntry &e : run) {
            const bool stored
                = std::any_of(out.begin(), out.end(), [&](const JournalEntry &m) { return sameEntry(m, e); });
            if (!stored && e.time >= m_started)
                out.push_back(e);
        }
    } else {
        for (const JournalEntry &e : run)
            if (connectionId != 0 && e.connection == connectionId)
                out.push_back(e);
    }
    std::stable_sort(
        out.begin(), out.end(), [](const JournalEntry &a, const JournalEntry &b) { return a.time > b.time; });
    return out;
}

JournalReadResult CarVisit::historyEntries(const FieldCaption &caption) const
{
    JournalReadResult r;
    std::vector<JournalEntry> stored;
    // A visit's entries are kept as their bytes: they are put into words on its image as found.
    auto take = [&](records::VisitRecord v) {
        std::optional<ImageBytes> found;
        if (!v.visit.foundHash.isEmpty())
            found = m_records.image(v.visit.foundHash);
        records::describeVisitEntries(v.entries, found, m_timeBases, caption);
        stored.insert(stored.end(), v.entries.begin(), v.entries.end());
    };
    if (m_car) {
        for (records::VisitRecord &v : m_records.timeline(m_car->id))
            take(std::move(v));
    } else if (active()) {
        if (std::optional<records::VisitRecord> v = m_records.visitRecord(m_visitId))
            take(std::move(*v));
    } else {
        // No car and no visit: every entry there is, as the journal keeps them.
        return m_journal.entries();
    }
    if (!m_records.lastError().isEmpty())
        r.error = m_records.lastError();
    // This run's entries carry their connection (undo needs it); a stored copy gives way to them.
    // Each run entry stands in for one stored copy: entries alike in time, action and bytes are
    // paired newest with newest, so that each row keeps its own place in the undo stack.
    const std::vector<JournalEntry> &run = m_journal.runEntries();
    std::vector<bool> used(run.size(), false);
    std::vector<JournalEntry> merged;
    for (JournalEntry &e : stored) {
        std::size_t own = run.size();
        for (std::size_t i = run.size(); i-- > 0;) {
            if (!used[i] && sameEntry(run[i], e)) {
                own = i;
                break;
            }
        }
        if (own < run.size()) {
            used[own] = true;
            merged.push_back(run[own]);
        } else {
            merged.push_back(std::move(e));
        }
    }
    // Entries of this visit that the records did not take are listed from memory.
    if (active()) {
        for (std::size_t i = 0; i < run.size(); ++i)
            if (!used[i] && run[i].time >= m_started)
                merged.push_back(run[i]);
    }
    std::stable_sort(
        merged.begin(), merged.end(), [](const JournalEntry &a, const JournalEntry &b) { return a.time > b.time; });
    r.entries = std::move(merged);
    return r;
}

void CarVisit::notify()
{
    if (changed)
        changed();
}

} // namespace kelvane
