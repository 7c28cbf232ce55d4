#pragma once
// The window's visit: one connection to a car's controller, kept in the car records. A visit begins
// when the controller's image has been read at connect (the image as found), is recognised against
// the records (which car left these settings), belongs to no car until the fitter chooses one, and
// ends when the connection does (the image as left). Every change sent meanwhile goes to it through
// the change journal's sink; restore points, parameter files, faults and reports are noted on it.
//
// A lost link found again with the very image the program holds, or with an upload of ours cut off
// on the way, is the same visit; a controller found again with other settings is a new one.
//
// Plain logic on the records and the session: no widgets. Without open records (they could not be
// opened) nothing is kept and every call is a no-op; the journal keeps this run's changes in memory.

#include "CarRecords.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace kelvane {

class ChangeJournal;
struct ControllerSession;

class CarVisit {
public:
    // `sink` keeps the journal's entries in `records`; `timeBases` (the session's) puts them into
    // words when they are read back.
    CarVisit(records::CarRecords &records, records::RecordsJournal &sink, ChangeJournal &journal,
        const TimeBases &timeBases);
    ~CarVisit();
    CarVisit(const CarVisit &) = delete;
    CarVisit &operator=(const CarVisit &) = delete;

    // Opens the records at `location` (a SQLite file) and keeps the journal's entries in them.
    // False with `error` set when they cannot be used: the journal then keeps this run in memory.
    bool open(const QString &location, QString *error);
    // Notes where the records are without opening them yet: they are opened by openPending(), which
    // the window calls once its first frame is on the screen, or on their first need (available(),
    // records(), begin()), whichever comes first. `opened` hears how it went (true, or false with
    // the reason), once.
    using OpenedHandler = std::function<void(bool opened, const QString &error)>;
    void openLater(const QString &location, OpenedHandler opened = {});
    // Opens the records noted by openLater(), if they are still waiting; true when they are open.
    bool openPending() const;
    // Whether records noted by openLater() still wait to be opened.
    bool pending() const { return m_pending.has_value(); }
    // True when the records are open (records waiting for openPending() are opened first).
    bool available() const;
    // Why the records could not be opened (empty when they were, or when nobody tried).
    QString openError() const { return m_openError; }
    records::CarRecords &records()
    {
        openPending();
        return m_records;
    }

    // The controller was found and its image read (`found`; nothing when blocks of it could not
    // be read). The visit before, if still open, ends first. `port` names the port as a report
    // does; `source` how the visit was made ("window").
    void begin(const ControllerSession &session, const std::optional<ImageBytes> &found, const QString &port,
        const QString &source = QStringLiteral("window"));
    // The connection ends (F10, program close): the visit ends with the image the controller holds
    // now, or, when nothing is known of it (nullptr), with the image last known.
    void end(const ImageBytes *left);
    // The image the controller holds after a change: kept as the last known, in case the program
    // ends without saying.
    void keepLastKnown(const ImageBytes &image);

    bool active() const { return !m_visitId.isEmpty(); }
    QString visitId() const { return m_visitId; }
    QDateTime started() const { return m_started; }
    // The recognition made at the visit's start.
    const records::Recognition &recognition() const { return m_recognition; }
    // The image read at the visit's start (nothing when it was not read whole).
    const std::optional<ImageBytes> &found() const { return m_found; }

    // The car the visit belongs to (nothing while it is not chosen).
    const std::optional<records::CarDetails> &car() const { return m_car; }
    // Gives the visit its car; false with `error` set when the records refused.
    bool assign(const records::CarDetails &car, QString *error = nullptr);
    // The car's details were saved anew (the same car): the visit takes them.
    void carChanged(const records::CarDetails &car);

    // Something the visit did besides its journal entries; ignored without a visit.
    void note(records::EventKind kind, const QString &detail, const QStringList &codes = {}, int count = 0);
    // The error memory (or the OBD trouble codes) as read: noted when it differs from what this
    // visit noted last, so that the automatic refreshes do not fill the timeline.
    void noteFaults(records::EventKind kind, const QStringList &codes, int count);
    // Keeps a written report with the visit; the report's id, empty when it could not be kept.
    QString keepReport(const QString &fileName, const QByteArray &pdf);

    // The journal entries of this visit, newest first: those the records keep and this run's that
    // they did not take. Without records: this run's entries made on the connection `connectionId`.
    std::vector<JournalEntry> visitEntries(std::uint32_t connectionId) const;
    // The journal entries of the current car (every visit of it), or of this visit when no car is
    // chosen, newest first; this run's own entries stand in for their stored copies (they carry
    // their connection), and this visit's entries that could not be stored are listed from memory.
    // The changes are put into words with `caption` (the chosen language; English when empty).
    JournalReadResult historyEntries(const FieldCaption &caption = {}) const;

    // Called after the visit's car was chosen or changed, and after a visit begins or ends.
    std::function<void()> changed;

private:
    void notify();
    bool openAt(const QString &location, QString *error) const;

    records::CarRecords &m_records;
    ChangeJournal &m_journal;
    records::RecordsJournal &m_sink;
    const TimeBases &m_timeBases;
    // Opening the records on their first need changes nothing of the visit itself: it may happen
    // in a question asked of a const visit.
    struct PendingOpen {
        QString location;
        OpenedHandler opened;
    };
    mutable std::optional<PendingOpen> m_pending;
    mutable QString m_openError;
    QString m_visitId;
    QDateTime m_started;
    std::optional<ImageBytes> m_found;
    records::Recognition m_recognition;
    std::optional<records::CarDetails> m_car;
    QStringList m_lastFaults[2]; // error memory, trouble codes
    bool m_faultsNoted[2] = { false, false };
};

} // namespace kelvane
