#pragma once
// The car records of a workshop's server, as a laptop uses them (CarRecords opened on a
// postgresql:// address works through this).
//
// Writes go to the laptop's own records file first, each with its outbox line (RecordsSync.h), and
// a background thread sends them to the server: right after they are written while the server is
// reached, else when it is reached again (tried at the start, every minute, and by sync()). Work
// never waits for the network to write. A car added or saved while the server is reached is added
// or saved on the server itself, so that two laptops adding one plate end with one car and a save
// over another laptop's is refused at once; out of reach it is written to the file and sent later.
//
// Reads go to the server while it is reached (every laptop's cars and visits), with this laptop's
// visits that wait to be sent; out of reach they go to the file: the cars the laptop knows (every
// car of the server as of the last contact, and its own) and its own visits. status() says which.

#include "CarRecords.h"
#include "RecordsLocation.h"

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

class QTimer;

namespace kelvane::records {

// What the sync thread learnt, read by the laptop's thread.
struct SyncState {
    std::mutex mutex;
    std::condition_variable changed;
    int contacts = 0; // full syncs finished (reached or not)
    bool reached = false; // the server answered at the last try
    bool refusedSchema = false; // the server answered but its records cannot be used (newer, not Kelvane's)
    QString problem; // why not reached, or what the server refused; empty when fine
    QStringList notices; // adopted cars, refused details: not yet taken by status()
    QDateTime lastContact;
};

class SyncWorker : public QObject {
    Q_OBJECT
public:
    SyncWorker(const RecordsLocation &server, const QString &localFile, std::shared_ptr<SyncState> state);
    ~SyncWorker() override;

public slots:
    void start(); // in the sync thread: opens the file, the first full sync, the minute's timer
    void fullSync(); // reaches the server when not reached, sends what waits, takes the server's cars
    void sendSoon(); // sends what waits, when the server is reached
    void stop(); // the last sending (while reached), then closes everything

private:
    bool connect();
    void drain(bool retryRefused);
    void setReached(bool reached, const QString &problem);

    RecordsLocation m_location;
    QString m_localFile;
    std::shared_ptr<SyncState> m_state;
    std::unique_ptr<CarRecords> m_local;
    std::unique_ptr<CarRecords> m_server;
    QTimer *m_timer = nullptr;
};

class SharedRecords {
public:
    SharedRecords();
    ~SharedRecords();

    bool open(const RecordsLocation &server, const QString &localFile);
    void close();
    bool isOpen() const { return m_open; }
    QString location() const { return m_location.url; }
    QString lastError() const { return m_error; }
    RecordsStatus status();
    RecordsStatus sync();

    CarResult addCar(const CarDetails &details);
    CarResult saveCar(const CarDetails &details);
    CarResult forgetCustomer(const QString &carId);
    std::optional<CarDetails> carById(const QString &id);
    std::optional<CarDetails> carByPlate(const QString &plate);
    std::vector<CarDetails> searchCars(const QString &text, int limit);
    int carCount();

    QString beginVisit(const VisitStart &start);
    bool setImageLeft(const QString &visitId, const ImageBytes &image, const QDateTime &time);
    bool endVisit(const QString &visitId, const QDateTime &time, const ImageBytes *left);
    bool assignVisit(const QString &visitId, const QString &carId);
    std::optional<Visit> visit(const QString &visitId);
    std::vector<Visit> unassignedVisits(int limit);
    bool appendEntry(const QString &visitId, const JournalEntry &entry);
    bool addEvent(const QString &visitId, const VisitEvent &event);
    QString addReport(const QString &visitId, const QString &fileName, const QByteArray &pdf, const QDateTime &time);
    std::optional<QByteArray> reportPdf(const QString &reportId);
    QString storeImage(const ImageBytes &image);
    std::optional<ImageBytes> image(const QString &hash);
    std::vector<VisitRecord> timeline(const QString &carId);
    std::optional<VisitRecord> visitRecord(const QString &visitId);
    QString visitOfDay(const QString &carId, const QDate &day);
    std::vector<QString> visitsOfDay(const QString &carId, const QDate &day);
    std::vector<RecordedEntry> entries(int limit);
    Recognition recognise(
        const ImageBytes &image, int hardwareRevision, int softwareRevision, const TimeBases &timeBases);
    ImportResult importJournalFolder(const QString &folder, const QString &carId);
    ImportResult importJournalFile(const QString &path, const QString &carId);
    ImportResult importParameterFile(const QString &path, const QString &carId);
    bool wasImported(const QByteArray &content);
    QString connectionName() const { return m_local.connectionName(); }

private:
    // The server for a read or a car's save: reached and its connection open (opened here when
    // the sync thread reached it). False when out of reach.
    bool serverReady();
    // Runs `call` (a call of m_server) while the server is reached: true when the server answered
    // (the call's own refusal in m_error), false when it is out of reach (then the caller works
    // with the file). A dropped connection is made again once.
    template <typename F> bool onServer(F call);
    void outOfReach(const QString &why);
    // The file's car for a car id (another laptop's car where this one's lost to it), taken from
    // the server into the file when it is not there yet.
    QString localCar(const QString &carId);
    // A car the server gave, into the file (quietly: it is not sent back).
    void keepCar(const CarDetails &car);
    // The file's rows were written: the sync thread sends them.
    void written();
    template <typename T> T local(T value);

    RecordsLocation m_location;
    CarRecords m_local; // the laptop's file, its writes fill the outbox
    CarRecords m_server; // the server's records, for reads and the cars' saves (this thread's connection)
    std::shared_ptr<SyncState> m_state;
    QThread m_thread;
    SyncWorker *m_worker = nullptr;
    bool m_open = false;
    QString m_error;
    QStringList m_notices; // taken from the sync thread, kept for status()
};

} // namespace kelvane::records
