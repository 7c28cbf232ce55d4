// kelvane-cli: the controller link from a terminal, for backups in scripts and end-to-end tests.
//
//   kelvane-cli [--com N=PATH]... scan
//   kelvane-cli [--com N=PATH]... read FILE
//   kelvane-cli [--com N=PATH]... live [--count N] [--wait-link S]
//   kelvane-cli [--com N=PATH]... write FILE
//   kelvane-cli [--com N=PATH]... verify FILE
//   kelvane-cli [--com N=PATH]... reset --yes
//   kelvane-cli [--com N=PATH]... errors [--clear [--yes]] | dtc [--clear [--yes]]
//   kelvane-cli show FILE [--baud 38400|57600]
//   kelvane-cli history [--last N]
//   kelvane-cli [--com N=PATH]... report OUT.pdf [--from FILE] [--title TEXT] [--lang LANGUAGE|FILE]
//                                         (ReportCommand.h)
//   kelvane-cli cars add PLATE [--vin VIN] [--make TEXT] [--model TEXT] [--engine TEXT] [--customer TEXT]
//                              [--phone TEXT]
//   kelvane-cli cars [TEXT]
//   kelvane-cli car PLATE
//   kelvane-cli [--com N=PATH]... identify
//   kelvane-cli import PATH... [--car PLATE]
//   kelvane-cli records status | records sync | records copy --to URL    (RecordsCommands.h)
//
// Every command that reaches a controller (read, write, reset, errors, dtc, live, report) is a
// visit in the car records: the image as found at connect, the journal's entries, restore points,
// files, faults and trouble codes read or erased, the report written, and the image as left. With
// the global --car PLATE the visit is that car's (report --car takes the car's details and lists the
// changes of that car's visit of the day, and is kept with it); without it the visit is recorded
// as an unassigned car, to be given its car later. The records are the file named by the global
// --records PATH, else the one named in the user's options, else records.sqlite in
// $XDG_DATA_HOME/kelvane (~/.local/share/kelvane), made when missing, whatever the current
// directory. --records postgresql://USER@HOST/DATABASE (or the same in the user's options) keeps
// them on the workshop's server, with that file as this laptop's outbox: out of the server's reach
// the command works as before and what it records is sent when the server is reached again (at
// the end of a command, at the start of the next, with records sync); cars then lists the cars this
// laptop knows and says so on stderr. A journal of the older kind in parametry/journal/ of the
// current directory is taken into the records once, the first time they are opened there.
//
// cars add adds a car (exit 2 for a plate already there, in any spelling, or a bad VIN); cars lists
// the cars whose plate, VIN, customer, make or model match TEXT (all without it), one a line, the
// plate first; car prints a car's timeline, newest visit first: date, revisions and how the visit
// was made, then each change in words, indented, the faults, files and reports. identify connects,
// reads the image and prints on its first line the car it belongs to: the plate followed by "same"
// or "N settings differ", or "no car"; the differing settings follow (exit 0 in all three cases).
// import takes parameter files and journals (a .jsonl file or a folder of them) into the records,
// each file once.
//
// live rides through a pulled cable: no rows while the link is down, the controller looked for
// again about once a second (at once when its device comes back, other ports after ten seconds),
// the time the link was gone said on stderr, rows again as soon as the controller greets (its image
// is read between the polls that follow), and the row count goes on. A link that stays away longer
// than --wait-link S seconds (30 unless given; 0 waits until interrupted) ends the run with exit 7.
//
// write loads a parameter file into the controller (all 384 words, the marker, the commit);
// reset uploads the factory defaults, keeping the controller's work-time counters. Before either
// upload the controller's image is kept as a restore point under parametry/backup/ of the current
// directory; its path is printed as "restore point: PATH". verify lists, one a line, the settings,
// map cells and bytes in which the controller differs from the file (the upload marker, word 0,
// is not compared; a file shorter than 768 bytes is compared for its own bytes only). write, reset
// and the erases of errors --clear and dtc --clear are journalled in the car records as the window
// journals them; records that cannot be written are a warning on stderr (the command goes on).
//
// history lists the change journal of the car records, newest first (--last N: the newest N): one
// line per entry (time, action, bytes sent, "interrupted", the controller's revisions when one was
// connected, the car's plate), then the settings it changed, in words, indented. It opens no port.
// No entries print "no journal entries" on stderr; journal lines torn or malformed in an older
// journal taken in are skipped with a warning. A value sent again as it was is no change and is not
// listed.
//
// Exit codes: 0 done (verify: the controller holds the file), 1 no controller found, 2 bad input or
// a file that cannot be used (also: no restore point could be kept, so nothing was uploaded),
// 3 controller refused (software too new), 4 live: no live reply accepted; verify: the controller
// differs from the file; reset: no live record, so nothing was reset, 5 the upload failed (the port
// did not take a frame; nothing was committed), 6 errors/dtc --clear not answered "y" (nothing
// sent), 7 live: the link did not come back within the wait (the summary is printed first),
// 130 interrupted (an interrupted upload stops between two words and commits nothing: it is a
// failed upload). errors and dtc: 4 also when no valid reply came or faults remain after an erase.
// history: 2 also when an older journal file could not be taken in (too large, no access); the
// entries are printed first. Every command: 2 when --car names a car not in the records, or the
// records cannot be opened for a command that needs them (cars, car, identify, import, history,
// --car).

#include "CarRecords.h"
#include "ChangeJournal.h"
#include "ChangeWords.h"
#include "ControllerSession.h"
#include "DiagCommands.h"
#include "ImageCompare.h"
#include "ImageJson.h"
#include "ImageUpload.h"
#include "JournalPolicy.h"
#include "LinkRecovery.h"
#include "LogText.h"
#include "ParameterFile.h"
#include "PortAccess.h"
#include "PosixSerial.h"
#include "RecordsCommands.h"
#include "ReportCommand.h"
#include "ReportLanguage.h"
#include "UserOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kelvane;
using records::CarRecords;
using records::EventKind;

namespace {

volatile std::sig_atomic_t g_stop = 0;
extern "C" void onSignal(int)
{
    g_stop = 1;
}

constexpr int ExitOk = 0, ExitNotFound = 1, ExitBadInput = 2, ExitRefused = 3, ExitNoData = 4, ExitDiffers = 4,
              ExitUploadFailed = 5, ExitLinkGone = 7, ExitInterrupted = 130;
constexpr int ImageReadTries = 3;
// Rejected live replies in a row before the terminal is told that the controller does not answer.
constexpr std::uint64_t RejectionWarningRun = 15;

const char *const Usage
    = "usage: kelvane-cli [--com N=PATH]... scan | read FILE | live [--count N] [--wait-link S]\n"
      "       kelvane-cli [--com N=PATH]... write FILE | verify FILE | reset --yes\n"
      "       kelvane-cli [--com N=PATH]... errors [--clear [--yes]] | dtc [--clear [--yes]]\n"
      "       kelvane-cli show FILE [--baud 38400|57600]\n"
      "       kelvane-cli history [--last N]\n"
      "       kelvane-cli [--com N=PATH]... report OUT.pdf [--from FILE] [--title TEXT] "
      "[--lang LANGUAGE|FILE]\n"
      "       kelvane-cli cars add PLATE [--vin VIN] [--make TEXT] [--model TEXT] [--engine TEXT] "
      "[--customer TEXT] [--phone TEXT]\n"
      "       kelvane-cli cars [TEXT] | car PLATE | import PATH... [--car PLATE]\n"
      "       kelvane-cli [--com N=PATH]... identify\n"
      "       kelvane-cli records status | records sync | records copy --to postgresql://USER@HOST/DB\n"
      "  global options: --records PATH|URL (the car records), --car PLATE (read, write, reset, errors, "
      "dtc, live, report)\n";

int badInput(const std::string &message)
{
    std::cerr << "kelvane-cli: " << message << "\n";
    return ExitBadInput;
}

int interrupted()
{
    std::cerr << "kelvane-cli: interrupted\n";
    return ExitInterrupted;
}

// SIGINT and SIGTERM set a flag that every command checks between exchanges; no SA_RESTART, so a
// wait in the kernel ends early. A closed stdout shows as a failed write (SIGPIPE ignored).
void installSignalHandlers()
{
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// What the scan shows, for a terminal: messages to stderr, the caption kept for the caller.
struct TerminalView : ConnectionView {
    std::string caption;
    void setCaption(const std::string &c) override { caption = c; }
    void showMessage(const std::string &text) override
    {
        if (text != NeedUpdateText) // the refusal is printed by the command, on stdout
            std::cerr << text << "\n";
    }
    void setProgress(int, int) override { }
    void showImage() override { }
    bool cancelled() const override { return g_stop != 0; }
};

// The car records, opened when a command first needs them.
struct CliRecords {
    QString location; // --records; empty: the user's options, else the default
    CarRecords db;
    bool tried = false;
    bool ok = false;
    QString importProblem; // an older journal that could not be taken in

    bool open()
    {
        if (tried)
            return ok;
        tried = true;
        QString where = location;
        if (where.isEmpty())
            where = records::readUserOptions().records;
        if (where.isEmpty())
            where = CarRecords::defaultLocation();
        ok = db.open(where);
        if (!ok)
            return false;
        // The journal this program kept beside the parameter files before the records: taken in once.
        const QString old = parameterDirectory(QDir::currentPath()) + QStringLiteral("/journal");
        if (QFileInfo(old).isDir()) {
            const records::ImportResult r = db.importJournalFolder(old);
            if (r.skipped > 0)
                std::cerr << "kelvane-cli: warning: " << r.skipped
                          << " journal line(s) skipped: torn or not a journal entry\n";
            if (r.entries > 0)
                std::cerr << "kelvane-cli: " << r.entries << " journal entries of "
                          << QDir::toNativeSeparators(old).toStdString() << " taken into the car records\n";
            if (!r.ok) {
                importProblem = r.message;
                std::cerr << "kelvane-cli: " << r.message.toStdString() << "; it was not read\n";
            }
        }
        return true;
    }
    // Opens them or says why not (exit 2).
    int openOrFail()
    {
        if (open())
            return -1;
        std::cerr << "kelvane-cli: the car records cannot be used: " << db.lastError().toStdString() << "\n";
        return 2;
    }
};

// The visit a command makes: begun when the controller is found, its events as they happen, ended
// with the image as left. Nothing is recorded without records.
struct CliVisit {
    CarRecords *db = nullptr;
    records::RecordsJournal *journal = nullptr;
    QString carId; // empty: an unassigned car
    QString source; // "cli write"
    QString id;
    bool warned = false;

    void warn()
    {
        if (!warned && db)
            std::cerr << "kelvane-cli: warning: the car records could not keep the visit: "
                      << db->lastError().toStdString() << "\n";
        warned = true;
    }
    void begin(ControllerSession &s, const std::optional<ImageBytes> &found, const QString &port)
    {
        if (!db || !id.isEmpty())
            return;
        records::VisitStart start;
        start.carId = carId;
        start.source = source;
        start.port = port;
        start.hardwareRevision = s.conn.HardwareRevision;
        start.softwareRevision = s.conn.SoftwareRevision;
        start.found = found;
        id = db->beginVisit(start);
        if (id.isEmpty())
            warn();
        if (journal)
            journal->setVisit(id);
    }
    void event(EventKind kind, const QString &detail, const QStringList &codes = {}, int count = 0)
    {
        if (!db || id.isEmpty())
            return;
        records::VisitEvent e;
        e.kind = kind;
        e.detail = detail;
        e.codes = codes;
        e.count = count;
        if (!db->addEvent(id, e))
            warn();
    }
    void end(const ImageBytes *left)
    {
        if (db && !id.isEmpty() && !db->endVisit(id, {}, left))
            warn();
    }
};

// Why nothing answered on the ports tried: the devices that could not be opened or are no terminals.
std::string whyNotFound(const PortMap &ports)
{
    std::string text;
    int tried = 0;
    for (int n = 1; n <= 16; ++n) {
        const std::string path = ports.deviceForPort(n);
        if (path.empty())
            continue;
        ++tried;
        const std::string reason = portProblem(path);
        if (!reason.empty())
            text += "\n  COM" + std::to_string(n) + " " + path + ": " + reason;
    }
    if (tried == 0)
        return "\n  no serial devices found (map one with --com N=PATH)";
    return text;
}

// Scans; on failure prints why and returns the exit code, else -1. A controller found begins the
// visit, with its image as found.
int connect(ControllerSession &s, TerminalView &view, CliVisit *visit = nullptr)
{
    if (!s.ports.hasExplicitMappings())
        s.ports.refresh();
    const ScanOutcome outcome = s.connection.autoconnect(view);
    switch (outcome.result) {
    case ScanResult::Found:
        if (visit)
            visit->begin(s, s.image.bytes, report::portDescription(s));
        return -1;
    case ScanResult::Refused:
        std::cout << NeedUpdateText << std::endl;
        return ExitRefused;
    case ScanResult::Cancelled:
        return interrupted();
    case ScanResult::NotFound:
        break;
    }
    std::cerr << "No controller found" << whyNotFound(s.ports) << "\n";
    return ExitNotFound;
}

int runScan(ControllerSession &s)
{
    TerminalView view;
    const int failed = connect(s, view);
    if (failed >= 0)
        return failed;
    std::cout << view.caption << std::endl;
    s.connection.Disconnect();
    return ExitOk;
}

// A backup goes to a new file or replaces a regular one; a FIFO, a device or a directory is never
// replaced by it (symbolic links are followed).
bool targetUsable(const QString &file, std::string &error)
{
    struct stat st { };
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return true; // a new file; whether the folder takes it shows when it is written
    if (S_ISREG(st.st_mode))
        return true;
    error = file.toStdString() + " exists and is not a regular file; not replaced";
    return false;
}

// Connects, reads the whole image and lets the controller go; an exit status when that failed,
// else -1. The scan keeps a rejected image block silently as it was; a backup or a comparison must
// not hold such a hole, so rejected blocks are read again, and the read fails if one stays missing.
int readWholeImage(ControllerSession &s, CliVisit *visit = nullptr)
{
    TerminalView view;
    const int failed = connect(s, view, visit);
    if (failed >= 0)
        return failed;
    const int missing = g_stop ? -1 : s.connection.rereadRejectedBlocks(ImageReadTries);
    s.connection.Disconnect();
    if (g_stop)
        return interrupted();
    if (missing >= 0)
        return badInput(
            "image read incomplete: the controller did not deliver the block at byte " + std::to_string(missing));
    return -1;
}

int runRead(ControllerSession &s, const QString &file, CliVisit &visit)
{
    std::string error;
    if (!targetUsable(file, error))
        return badInput(error);
    if (const int failed = readWholeImage(s, &visit); failed >= 0)
        return failed;
    if (!targetUsable(file, error))
        return badInput(error);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char *>(s.image.bytes.data()), ImageSize) != ImageSize) {
        return badInput("cannot write " + file.toStdString() + ": " + out.errorString().toStdString());
    }
    if (g_stop) {
        out.cancelWriting();
        return interrupted();
    }
    if (!out.commit())
        return badInput("cannot write " + file.toStdString() + ": " + out.errorString().toStdString());
    std::cerr << "wrote " << ImageSize << " bytes to " << file.toStdString() << "\n";
    visit.event(EventKind::FileSaved, QFileInfo(file).absoluteFilePath());
    return ExitOk;
}

// What an upload shows, for a terminal: messages to stderr; an interrupt stops it between words.
struct TerminalUploadView : UploadView {
    void setProgress(int, int) override { }
    void showMessage(const std::string &text) override { std::cerr << text << "\n"; }
    void showImage() override { }
    bool cancelled() const override { return g_stop != 0; }
};

// After a scan: the controller's image as just read, when every block came (rejected ones are
// read again first); the restore point is then made from it instead of a second read.
UploadOptions uploadOptions(ControllerSession &s, ImageBytes &controllerImage)
{
    UploadOptions o;
    o.startDirectory = QDir::currentPath();
    if (!g_stop && s.connection.rereadRejectedBlocks(ImageReadTries) < 0) {
        controllerImage = s.image.bytes;
        o.controllerImage = &controllerImage;
    }
    return o;
}

int reportUpload(const UploadResult &r, const std::string &done, CliVisit &visit)
{
    if (!r.restorePoint.isEmpty())
        visit.event(EventKind::RestorePoint, r.restorePoint);
    if (!r.restorePoint.isEmpty())
        std::cout << "restore point: " << r.restorePoint.toStdString() << std::endl;
    switch (r.status) {
    case UploadStatus::Done:
        std::cerr << done << "\n";
        return ExitOk;
    case UploadStatus::FileError:
    case UploadStatus::RestorePointFailed:
        return badInput(r.message);
    case UploadStatus::NoLiveRecord:
        std::cerr << "kelvane-cli: " << r.message << "\n";
        return ExitNoData;
    case UploadStatus::NotConnected:
        std::cerr << "kelvane-cli: " << r.message << "\n";
        return ExitNotFound;
    case UploadStatus::SendFailed:
        std::cerr << "kelvane-cli: upload failed: " << r.message << "\n";
        return ExitUploadFailed;
    case UploadStatus::Cancelled:
        std::cerr << "kelvane-cli: interrupted; the upload failed: " << r.message << "\n";
        return ExitInterrupted;
    case UploadStatus::WritesHeld:
        break; // a terminal command never holds its writes
    }
    return ExitUploadFailed;
}

int runWrite(ControllerSession &s, const QString &file, CliVisit &visit)
{
    // The file is looked at before the controller: one that cannot be read changes nothing.
    ParameterFileData data;
    QString error;
    if (!readParameterFile(file, data, &error))
        return badInput(error.toStdString());
    TerminalView view;
    const int failed = connect(s, view, &visit);
    if (failed >= 0)
        return failed;
    ImageBytes controllerImage {};
    const UploadOptions options = uploadOptions(s, controllerImage);
    TerminalUploadView uploadView;
    const UploadResult r = loadParameterFile(s, file, options, uploadView);
    s.connection.Disconnect();
    if (!r.warning.empty())
        std::cerr << "kelvane-cli: warning: " << r.warning << "\n";
    if (r.wordsSent > 0)
        visit.event(EventKind::FileLoaded, QFileInfo(file).absoluteFilePath());
    return reportUpload(r,
        "wrote " + file.toStdString() + " to the controller: " + std::to_string(r.wordsSent)
            + " words, the marker and the commit",
        visit);
}

int runReset(ControllerSession &s, CliVisit &visit)
{
    TerminalView view;
    const int failed = connect(s, view, &visit);
    if (failed >= 0)
        return failed;
    ImageBytes controllerImage {};
    const UploadOptions options = uploadOptions(s, controllerImage);
    TerminalUploadView uploadView;
    const UploadResult r = resetToDefaults(s, options, uploadView);
    s.connection.Disconnect();
    return reportUpload(r, "the controller is reset to the factory defaults; its work-time counters are kept", visit);
}

int runVerify(ControllerSession &s, const QString &file)
{
    ParameterFileData data;
    QString error;
    if (!readParameterFile(file, data, &error))
        return badInput(error.toStdString());
    if (const int failed = readWholeImage(s); failed >= 0)
        return failed;
    const QString note = parameterFileLengthNote(file, data);
    if (!note.isEmpty())
        std::cerr << "kelvane-cli: warning: " << note.toStdString() << "\n";
    // What the controller would hold after loading the file: a short file replaces its own bytes only.
    ParameterImage expected = s.image;
    applyParameterFile(data, expected.bytes);
    const ImageComparison c = compareImages(expected, s.image, s.timeBases);
    for (const FieldDifference &d : c.fields) {
        std::cout << d.field->name << ": file " << shownText(d.a).toStdString() << ", controller "
                  << shownText(d.b).toStdString();
        if (d.storedOnly())
            std::cout << " (stored " << d.storedA.toStdString() << ", " << d.storedB.toStdString() << ")";
        std::cout << "\n";
    }
    for (const RegionDifference &d : c.regions)
        std::cout << d.name.toStdString() << ": file " << d.a.toStdString() << ", controller " << d.b.toStdString()
                  << "\n";
    std::cout << std::flush;
    if (c.equal()) {
        std::cerr << "the controller holds " << file.toStdString() << "\n";
        return ExitOk;
    }
    std::cerr << "the controller differs from " << file.toStdString() << " in " << c.fields.size() + c.regions.size()
              << " places\n";
    return ExitDiffers;
}

struct LivePrinter : PollingView {
    const LiveData &live;
    std::array<bool, LogColumnCount> columns = logAllSelectableColumns();
    std::int32_t elapsedMs = 0;
    long rows = 0;
    bool outputGone = false;
    explicit LivePrinter(const LiveData &l)
        : live(l)
    {
    }
    void showNotConnected() override { }
    void showLinkLost() override { }
    void showDecoded(const DecodeResult &) override
    {
        // A rejected reply leaves the record as it was: the row repeats it, as the logger does.
        elapsedMs += 2 * PollIntervalMs;
        std::cout << logRow(elapsedMs, live.LiveValues, columns) << "\n" << std::flush;
        outputGone = outputGone || !std::cout;
        ++rows;
    }
};

// How long `live` waits for a lost link to come back; 0: until interrupted.
constexpr double DefaultWaitLinkSec = 30;

std::string secondsText(double sec)
{
    return QString::number(sec, 'g', 6).toStdString();
}

int runLive(ControllerSession &s, long count, double waitLinkSec, CliVisit &visit)
{
    TerminalView view;
    const int failed = connect(s, view, &visit);
    if (failed >= 0)
        return failed;
    LivePrinter printer(s.live);
    std::cout << logHeader(printer.columns) << "\n" << std::flush;
    bool warned = false;
    // A pulled cable is ridden through: no rows while the link is down, the controller looked for
    // again about once a second (at once when its device node comes back), rows again as soon as it
    // greets, its image compared between the polls that follow; the count goes on. A link that
    // stays away longer than the wait ends the run.
    LinkRecovery recovery(s);
    const auto started = std::chrono::steady_clock::now();
    auto clockMs = [&started] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    bool devicePresent = true;
    bool gaveUp = false;
    auto lost = [&](const char *how) {
        std::cerr << "kelvane-cli: the link to the controller was lost" << how << "; looking for it again\n";
        devicePresent = false;
    };
    auto next = std::chrono::steady_clock::now();
    while (!g_stop && !printer.outputGone && std::cout && (count <= 0 || printer.rows < count)) {
        next += std::chrono::milliseconds(PollIntervalMs);
        if (s.polling.linkLost() && !recovery.active()) {
            recovery.begin(clockMs());
            lost("");
        }
        if (recovery.phase() == RecoveryPhase::Looking) {
            if (waitLinkSec > 0 && clockMs() - recovery.lostAtMs() >= waitLinkSec * 1000) {
                std::cerr << "kelvane-cli: the link did not come back within " << secondsText(waitLinkSec) << " s\n";
                gaveUp = true;
                break;
            }
            struct stat st { };
            const std::string device = s.ports.deviceForPort(recovery.lostPort());
            const bool present = !device.empty() && ::stat(device.c_str(), &st) == 0;
            const bool back = present && !devicePresent;
            devicePresent = present;
            if (recovery.attempt(clockMs(), back) == RecoveryResult::Found) {
                char gone[32];
                std::snprintf(gone, sizeof gone, "%.1f", (clockMs() - recovery.lostAtMs()) / 1000.0);
                std::cerr << "kelvane-cli: the link is back after " << gone << " s (port " << recovery.foundPort()
                          << ")\n";
            }
        } else {
            s.polling.tick(printer);
            switch (recovery.afterPoll(clockMs())) {
            case RecoveryResult::LostAgain:
                lost(" again before its settings were read");
                break;
            case RecoveryResult::Compared:
                if (!recovery.imageMatches()) {
                    // Decoding follows the controller's settings; nothing is written.
                    s.image.bytes = recovery.controllerImage();
                    std::cerr << "kelvane-cli: the controller now holds other settings than before the loss\n";
                }
                recovery.finish();
                break;
            default:
                break;
            }
        }
        const PollingStats &st = s.polling.stats();
        if (st.rejectedInARow >= RejectionWarningRun && !warned) {
            std::cerr << "kelvane-cli: warning: " << st.rejectedInARow
                      << " live replies in a row rejected; is the controller still connected?\n";
            warned = true;
        }
        if (st.rejectedInARow == 0)
            warned = false;
        std::this_thread::sleep_until(next);
        if (std::chrono::steady_clock::now() > next + std::chrono::milliseconds(PollIntervalMs))
            next = std::chrono::steady_clock::now(); // never let ticks queue up
    }
    s.connection.Disconnect();
    const PollingStats &st = s.polling.stats();
    std::cerr << "requests: " << st.requests << ", accepted: " << st.accepted << ", rejected: " << st.rejected << "\n";
    if (g_stop)
        return interrupted();
    if (gaveUp)
        return ExitLinkGone;
    if (st.accepted == 0 && st.requests > 0) {
        std::cerr << "kelvane-cli: no live reply was accepted\n";
        return ExitNoData;
    }
    return ExitOk; // also when the reader of stdout went away: nothing is left to print to
}

int runShow(const QString &file, int baud)
{
    ParameterImage image;
    QString warning, error;
    if (!loadImageFile(file, image, &warning, &error))
        return badInput(error.toStdString());
    if (!warning.isEmpty())
        std::cerr << "kelvane-cli: " << warning.toStdString() << "\n";
    if (g_stop)
        return interrupted();
    const QJsonObject json = imageToJson(image, timeBasesFor(baud == 38400 ? 1 : 0));
    std::cout << QJsonDocument(json).toJson(QJsonDocument::Indented).toStdString() << std::flush;
    return std::cout ? ExitOk : ExitBadInput;
}

// The settings named in the language chosen in lan.txt of the current directory (English without
// one), as the window names them.
LanguageTexts chosenLanguage()
{
    return report::loadReportLanguage(QString(), QDir::currentPath(), QCoreApplication::applicationDirPath()).texts;
}

FieldCaption chosenCaptions(const LanguageTexts &texts = chosenLanguage())
{
    return [texts](const FieldDef &field) {
        return field.control[0] ? journalActionName(QString::fromLatin1(field.control), texts) : QString();
    };
}

// Puts entries (newest first, of any visits) into words, visit by visit on each visit's image as found.
void describeEntries(CarRecords &db, std::vector<records::RecordedEntry> &entries, const FieldCaption &caption)
{
    std::map<QString, std::vector<std::size_t>> byVisit;
    for (std::size_t i = 0; i < entries.size(); ++i)
        byVisit[entries[i].visitId].push_back(i);
    for (const auto &[visitId, indices] : byVisit) {
        std::vector<JournalEntry> list;
        for (std::size_t i : indices)
            list.push_back(entries[i].entry);
        std::optional<ImageBytes> found;
        if (const auto v = db.visit(visitId); v && !v->foundHash.isEmpty())
            found = db.image(v->foundHash);
        records::describeVisitEntries(list, found, timeBasesFor(0), caption);
        for (std::size_t k = 0; k < indices.size(); ++k)
            entries[indices[k]].entry = std::move(list[k]);
    }
}

// The change journal of the car records, newest first.
int runHistory(CliRecords &rec, long last)
{
    if (const int failed = rec.openOrFail(); failed >= 0)
        return failed;
    // A value sent again as it was is no change: it stays in the records as a detail, unlisted. With
    // --last the newest entries are read first, and all of them only when repeats leave too few.
    std::vector<records::RecordedEntry> changes;
    for (const int limit : { last > 0 ? static_cast<int>(std::min<long>(last, 100000)) * 2 + 50 : 0, 0 }) {
        std::vector<records::RecordedEntry> all = rec.db.entries(limit);
        changes.clear();
        for (records::RecordedEntry &e : all)
            if (!isRepeat(e.entry) && (last <= 0 || changes.size() < static_cast<std::size_t>(last)))
                changes.push_back(std::move(e));
        if (limit == 0 || static_cast<int>(all.size()) < limit || changes.size() == static_cast<std::size_t>(last))
            break;
    }
    const LanguageTexts texts = chosenLanguage();
    describeEntries(rec.db, changes, chosenCaptions(texts));
    for (const records::RecordedEntry &r : changes) {
        const JournalEntry &e = r.entry;
        std::cout << entryText(e, journalActionName(e.action, texts)).toStdString();
        if (e.softwareRevision != 0 || e.hardwareRevision != 0)
            std::cout << "  Rev.H " << int(e.hardwareRevision) << " Rev.S " << int(e.softwareRevision);
        if (!r.plate.isEmpty())
            std::cout << "  " << r.plate.toStdString();
        std::cout << "\n";
        for (const ChangeLine &c : e.changes)
            std::cout << "    " << changeText(c).toStdString() << "\n";
    }
    std::cout << std::flush;
    if (changes.empty())
        std::cerr << "no journal entries in " << QDir::toNativeSeparators(rec.db.location()).toStdString() << "\n";
    if (!rec.importProblem.isEmpty())
        return ExitBadInput;
    return std::cout ? ExitOk : ExitBadInput;
}

// One car on one line, the plate first, then what is known of it.
std::string carLine(const records::CarDetails &c)
{
    QStringList parts { c.plate };
    QStringList model { c.make, c.model, c.engine };
    model.removeAll(QString());
    for (const QString &p : { model.join(QLatin1Char(' ')), c.vin, c.customerName, c.customerPhone })
        if (!p.isEmpty())
            parts << p;
    return parts.join(QStringLiteral("  ")).toStdString();
}

int runCarsAdd(CliRecords &rec, const records::CarDetails &details)
{
    if (const int failed = rec.openOrFail(); failed >= 0)
        return failed;
    const records::CarResult r = rec.db.addCar(details);
    if (!r.ok())
        return badInput(r.message.toStdString());
    std::cout << carLine(r.car) << std::endl;
    std::cerr << "added " << r.car.plate.toStdString() << " to "
              << QDir::toNativeSeparators(rec.db.location()).toStdString() << "\n";
    return ExitOk;
}

int runCars(CliRecords &rec, const QString &text)
{
    if (const int failed = rec.openOrFail(); failed >= 0)
        return failed;
    const std::vector<records::CarDetails> cars = rec.db.searchCars(text, 0);
    if (!rec.db.lastError().isEmpty())
        return badInput(rec.db.lastError().toStdString());
    for (const records::CarDetails &c : cars)
        std::cout << carLine(c) << "\n";
    std::cout << std::flush;
    if (const records::RecordsStatus s = rec.db.status(); s.shared && !s.reached)
        std::cerr << "records: offline: the cars this laptop knows (" << s.where.toStdString() << " is not reached)\n";
    if (cars.empty())
        std::cerr << (text.isEmpty() ? std::string("no cars in the records") : "no car matches " + text.toStdString())
                  << "\n";
    return std::cout ? ExitOk : ExitBadInput;
}

QString localTime(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A car's timeline, newest visit first.
int runCar(CliRecords &rec, const QString &plate)
{
    if (const int failed = rec.openOrFail(); failed >= 0)
        return failed;
    const std::optional<records::CarDetails> car = rec.db.carByPlate(plate);
    if (!car)
        return badInput("no car with the plate " + plate.toStdString() + " in the records");
    std::cout << car->title().toStdString() << "\n";
    QStringList about;
    if (!car->vin.isEmpty())
        about << QStringLiteral("VIN ") + car->vin;
    if (!car->gasKit.isEmpty())
        about << QStringLiteral("gas kit ") + car->gasKit;
    QStringList customer { car->customerName, car->customerPhone };
    customer.removeAll(QString());
    if (!customer.isEmpty())
        about << QStringLiteral("customer ") + customer.join(QStringLiteral(", "));
    if (!about.isEmpty())
        std::cout << about.join(QStringLiteral(", ")).toStdString() << "\n";
    if (!car->notes.isEmpty())
        std::cout << car->notes.toStdString() << "\n";
    const LanguageTexts texts = chosenLanguage();
    const FieldCaption caption = chosenCaptions(texts);
    std::vector<records::VisitRecord> visits = rec.db.timeline(car->id);
    if (visits.empty())
        std::cerr << "no visits of " << car->plate.toStdString() << " in the records\n";
    for (records::VisitRecord &v : visits) {
        std::optional<ImageBytes> found;
        if (!v.visit.foundHash.isEmpty())
            found = rec.db.image(v.visit.foundHash);
        records::describeVisitEntries(v.entries, found, timeBasesFor(0), caption);
        std::cout << "\n" << localTime(v.visit.started).toStdString();
        if (v.visit.hardwareRevision != 0 || v.visit.softwareRevision != 0)
            std::cout << "  Rev.H " << v.visit.hardwareRevision << " Rev.S " << v.visit.softwareRevision;
        if (!v.visit.source.isEmpty())
            std::cout << "  " << v.visit.source.toStdString();
        if (!v.visit.port.isEmpty())
            std::cout << "  " << v.visit.port.toStdString();
        std::cout << "\n";
        // The changes in the order they were made.
        for (auto it = v.entries.rbegin(); it != v.entries.rend(); ++it) {
            if (isRepeat(*it))
                continue;
            if (it->changes.empty())
                std::cout << "    " << journalActionName(it->action, texts).toStdString()
                          << (it->state == EntryState::Interrupted ? "  interrupted" : "") << "\n";
            for (const ChangeLine &c : it->changes)
                std::cout << "    " << changeText(c).toStdString() << "\n";
        }
        for (const records::VisitEvent &e : v.events) {
            QString text = QString::fromLatin1(records::eventKindName(e.kind));
            if (e.kind == EventKind::FaultsRead) {
                QStringList lines;
                for (const QString &code : e.codes)
                    lines << QString::fromStdString(faultLine(static_cast<std::uint16_t>(code.toUInt()), FaultTexts()));
                text = lines.isEmpty() ? QStringLiteral("faults read: none")
                                       : QStringLiteral("faults: ") + lines.join(QStringLiteral(", "));
            } else if (e.kind == EventKind::TroubleCodesRead) {
                text = e.codes.isEmpty() ? QStringLiteral("trouble codes read: none")
                                         : QStringLiteral("trouble codes: ") + e.codes.join(QStringLiteral(", "));
            } else if (!e.detail.isEmpty()) {
                text += QStringLiteral(": ") + QDir::toNativeSeparators(e.detail);
            }
            std::cout << "    " << text.toStdString() << "\n";
        }
        for (const records::VisitReport &r : v.reports)
            std::cout << "    report: " << r.fileName.toStdString() << " (" << r.size << " bytes)\n";
    }
    std::cout << std::flush;
    return std::cout ? ExitOk : ExitBadInput;
}

// Which car the controller belongs to.
int runIdentify(ControllerSession &s, CliRecords &rec)
{
    if (const int failed = rec.openOrFail(); failed >= 0)
        return failed;
    if (const int failed = readWholeImage(s); failed >= 0)
        return failed;
    const records::Recognition r
        = rec.db.recognise(s.image.bytes, s.conn.HardwareRevision, s.conn.SoftwareRevision, s.timeBases);
    if (!rec.db.lastError().isEmpty())
        return badInput(rec.db.lastError().toStdString());
    const QString when = QLocale::c().toString(r.leftAt.toLocalTime().date(), QStringLiteral("d MMMM yyyy"));
    switch (r.kind) {
    case records::MatchKind::None:
        std::cout << "no car\na car not in the records" << std::endl;
        return ExitOk;
    case records::MatchKind::Same:
        std::cout << r.car.plate.toStdString() << " same\n"
                  << r.car.title().toStdString() << ": same settings as left on " << when.toStdString() << std::endl;
        return ExitOk;
    case records::MatchKind::Near:
        break;
    }
    std::cout << r.car.plate.toStdString() << " " << r.differing << " settings differ\n"
              << r.car.title().toStdString() << ": settings that differ from those left on " << when.toStdString()
              << ":\n";
    ParameterImage left;
    left.bytes = r.left;
    const ImageComparison c = compareImages(left, s.image, s.timeBases);
    const FieldCaption caption = chosenCaptions();
    for (const FieldDifference &d : c.fields) {
        QString name = caption(*d.field);
        if (name.isEmpty())
            name = QString::fromLatin1(d.field->name);
        std::cout << "    " << name.toStdString() << ": left " << shownText(d.a).toStdString() << ", now "
                  << shownText(d.b).toStdString() << "\n";
    }
    for (const RegionDifference &d : c.regions)
        std::cout << "    " << d.name.toStdString() << ": left " << d.a.toStdString() << ", now " << d.b.toStdString()
                  << "\n";
    std::cout << std::flush;
    return ExitOk;
}

// Parameter files and journals into the records, each file once.
int runImport(CliRecords &rec, const QStringList &paths, const QString &carId)
{
    if (const int failed = rec.openOrFail(); failed >= 0)
        return failed;
    bool failed = false;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        records::ImportResult r;
        if (info.isDir()) {
            r = rec.db.importJournalFolder(path, carId);
        } else if (info.suffix().compare(QLatin1String("jsonl"), Qt::CaseInsensitive) == 0) {
            r = rec.db.importJournalFile(path, carId);
        } else {
            r = rec.db.importParameterFile(path, carId);
        }
        if (r.skipped > 0)
            std::cerr << "kelvane-cli: warning: " << QDir::toNativeSeparators(path).toStdString() << ": " << r.skipped
                      << " journal line(s) skipped: torn or not a journal entry\n";
        if (!r.ok) {
            std::cerr << "kelvane-cli: " << r.message.toStdString() << "\n";
            failed = true;
            continue;
        }
        std::cout << r.message.toStdString() << "\n";
    }
    std::cout << std::flush;
    return failed ? ExitBadInput : ExitOk;
}

bool parseNumber(const QString &text, long &out)
{
    bool ok = false;
    out = text.toLong(&ok);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // First of all: an interrupt that comes while Qt is still loading ends the command as any other.
    installSignalHandlers();
    const std::unique_ptr<QCoreApplication> appObject = makeCliApplication(argc, argv);
    QCoreApplication &app = *appObject;

    PosixSerial serial;
    ControllerSession session(serial);
    CliRecords rec;
    QStringList args = app.arguments().mid(1);
    QString command;
    QStringList operands;
    long count = 0;
    double waitLink = DefaultWaitLinkSec;
    bool waitLinkGiven = false;
    long last = 0;
    int baud = 57600;
    bool yes = false;
    bool clear = false;
    QString carPlate;
    bool carGiven = false;
    records::CarDetails newCar; // cars add
    QStringList carOptions; // the cars add options given
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&](QString &out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        QString v;
        auto mapPort = [&](const QString &text) {
            int port = 0;
            std::string path, error;
            if (!PortMap::parseComOption(text.toStdString(), port, path, error))
                return badInput(error);
            session.ports.map(port, path);
            return -1;
        };
        if (a == "--com") {
            if (!value(v))
                return badInput("--com needs N=PATH");
            if (const int rc = mapPort(v); rc >= 0)
                return rc;
        } else if (a.startsWith("--com=")) {
            if (const int rc = mapPort(a.mid(6)); rc >= 0)
                return rc;
        } else if (a == "--records") {
            if (!value(rec.location) || rec.location.isEmpty())
                return badInput("--records needs the path of the car records or a server's address");
        } else if (a == "--car") {
            if (!value(carPlate) || records::normalisePlate(carPlate).isEmpty())
                return badInput("--car needs a registration plate");
            carGiven = true;
        } else if (command == "report" || command == "records") {
            operands << a; // the report and records read their own options
        } else if (command == "cars"
            && (a == "--vin" || a == "--make" || a == "--model" || a == "--engine" || a == "--customer"
                || a == "--phone")) {
            if (!value(v))
                return badInput(a.toStdString() + " needs a value");
            QString &field = a == "--vin" ? newCar.vin
                : a == "--make"           ? newCar.make
                : a == "--model"          ? newCar.model
                : a == "--engine"         ? newCar.engine
                : a == "--customer"       ? newCar.customerName
                                          : newCar.customerPhone;
            field = v;
            carOptions << a;
        } else if (a == "--count") {
            if (!value(v) || !parseNumber(v, count) || count < 0)
                return badInput("--count needs a whole number of records");
        } else if (a == "--wait-link") {
            bool ok = false;
            if (value(v))
                waitLink = v.toDouble(&ok);
            if (!ok || !std::isfinite(waitLink) || waitLink < 0)
                return badInput("--wait-link needs a number of seconds, 0 or more");
            waitLinkGiven = true;
        } else if (a == "--last") {
            if (!value(v) || !parseNumber(v, last) || last < 1)
                return badInput("--last needs a whole number of entries, 1 or more");
        } else if (a == "--baud") {
            long b = 0;
            if (!value(v) || !parseNumber(v, b) || (b != 38400 && b != 57600))
                return badInput("--baud must be 38400 or 57600");
            baud = static_cast<int>(b);
        } else if (a == "--yes") {
            yes = true;
        } else if (a == "--clear") {
            clear = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << Usage;
            return ExitOk;
        } else if (a.startsWith("-")) {
            return badInput("unknown option " + a.toStdString() + "\n" + Usage);
        } else if (command.isEmpty()) {
            command = a;
        } else {
            operands << a;
        }
    }

    const bool diagCommand = command == "errors" || command == "dtc";
    const bool visitCommand = command == "read" || command == "write" || command == "reset" || diagCommand
        || command == "live" || command == "report";
    const bool carsAdd = command == "cars" && !operands.isEmpty() && operands[0] == "add";
    if (yes && command != "reset" && !(diagCommand && clear))
        return badInput("--yes belongs to reset, errors --clear and dtc --clear only");
    if (clear && !diagCommand)
        return badInput("--clear belongs to errors and dtc only");
    if (last > 0 && command != "history")
        return badInput("--last belongs to history only");
    if (waitLinkGiven && command != "live")
        return badInput("--wait-link belongs to live only");
    if (carGiven && !visitCommand && command != "import")
        return badInput("--car belongs to read, write, reset, errors, dtc, live, report and import only");
    if (!carOptions.isEmpty() && !carsAdd)
        return badInput(carOptions.front().toStdString() + " belongs to cars add only");

    // The records' own commands.
    if (command == "records")
        return recordsCommand(operands, rec.location);
    if (command == "history" && operands.isEmpty())
        return runHistory(rec, last);
    if (carsAdd) {
        if (operands.size() != 2)
            return badInput("cars add needs one registration plate (quote a plate with spaces)");
        newCar.plate = operands[1];
        return runCarsAdd(rec, newCar);
    }
    if (command == "cars" && !carsAdd)
        return runCars(rec, operands.join(QLatin1Char(' ')));
    if (command == "car" && operands.size() == 1)
        return runCar(rec, operands[0]);
    if (command == "identify" && operands.isEmpty())
        return runIdentify(session, rec);

    // The car the command's visit belongs to: named with --car, or none (an unassigned car).
    QString carId;
    if (carGiven) {
        if (const int failed = rec.openOrFail(); failed >= 0)
            return failed;
        const std::optional<records::CarDetails> car = rec.db.carByPlate(carPlate);
        if (!car)
            return badInput("no car with the plate " + carPlate.toStdString()
                + " in the records (add it with: kelvane-cli cars add " + carPlate.toStdString() + ")");
        carId = car->id;
    }
    if (command == "import" && !operands.isEmpty())
        return runImport(rec, operands, carId);

    // The visit: what the command does to the controller goes into the records, the journal's
    // entries among them, as the window records them. Records that cannot be used are a warning.
    records::RecordsJournal recordsJournal(rec.db);
    recordsJournal.setTimeBases(&session.timeBases);
    CliVisit visit;
    visit.carId = carId;
    visit.source = "cli " + command;
    ChangeJournal journal(session);
    if (visitCommand) {
        if (rec.open()) {
            visit.db = &rec.db;
            visit.journal = &recordsJournal;
            journal.setSink(&recordsJournal);
            journal.appendFailed = [](const QString &error, int) {
                std::cerr << "kelvane-cli: warning: the change was sent, but the journal could not record it: "
                          << error.toStdString() << "\n";
            };
        } else {
            std::cerr << "kelvane-cli: warning: the car records cannot be used, the visit is not recorded: "
                      << rec.db.lastError().toStdString() << "\n";
        }
    }
    // The visit ends with the image as last known, whatever the command's outcome.
    auto ended = [&](int rc) {
        if (!visit.id.isEmpty())
            visit.end(&session.image.bytes);
        return rc;
    };
    if (diagCommand && operands.isEmpty()) {
        TerminalView view;
        if (const int failed = connect(session, view, &visit); failed >= 0)
            return ended(failed);
        DiagCliOptions o;
        o.clear = clear;
        o.yes = yes;
        o.cancelled = [] { return g_stop != 0; };
        o.faultsRead = [&](const std::vector<std::uint16_t> &codes, int n) {
            QStringList list;
            for (std::uint16_t c : codes)
                list << QString::number(c);
            visit.event(EventKind::FaultsRead, QString(), list, n);
        };
        o.faultsErased = [&] { visit.event(EventKind::FaultsErased, QString()); };
        o.troubleCodesRead = [&](const std::vector<std::string> &codes) {
            QStringList list;
            for (const std::string &c : codes)
                list << QString::fromStdString(c);
            visit.event(EventKind::TroubleCodesRead, QString(), list, static_cast<int>(codes.size()));
        };
        o.troubleCodesErased = [&] { visit.event(EventKind::TroubleCodesErased, QString()); };
        const int rc = command == "errors" ? runErrorsCommand(session, o, std::cin, std::cout, std::cerr)
                                           : runDtcCommand(session, o, std::cin, std::cout, std::cerr);
        session.connection.Disconnect();
        return ended(rc);
    }
    if (command == "report") {
        ReportCliHooks hooks;
        hooks.connect = [&] {
            TerminalView view;
            return connect(session, view, &visit);
        };
        hooks.cancelled = [] { return g_stop != 0; };
        hooks.fromRecords = [&](report::ReportSource &src) {
            const records::UserOptions options = records::readUserOptions();
            src.workshopName = options.workshopName;
            src.workshopAddress = options.workshopAddress;
            if (!visit.db)
                return;
            if (!carId.isEmpty()) {
                const std::optional<records::CarDetails> c = rec.db.carById(carId);
                if (c)
                    src.car = report::ReportCar { c->plate, c->vin, c->make, c->model, c->engine, c->gasKit,
                        c->customerName, c->customerPhone };
                // A report from a file is a visit of the car too, without a controller.
                if (!src.fromController)
                    visit.begin(session, std::nullopt, src.source);
            }
            if (!src.fromController && carId.isEmpty())
                return;
            // The changes of this visit: those of the car's visits of the day (each command is a
            // visit of its own); without a car, those of the unassigned visits of the day made with
            // a controller of these revisions.
            std::vector<JournalEntry> changes;
            if (!carId.isEmpty()) {
                for (const QString &id : rec.db.visitsOfDay(carId, src.created.date()))
                    if (const auto r = rec.db.visitRecord(id))
                        changes.insert(changes.end(), r->entries.begin(), r->entries.end());
            } else {
                for (const records::Visit &v : rec.db.unassignedVisits(200)) {
                    if (v.started.toLocalTime().date() != src.created.date()
                        || v.hardwareRevision != src.hardwareRevision || v.softwareRevision != src.softwareRevision)
                        continue;
                    if (const auto r = rec.db.visitRecord(v.id))
                        changes.insert(changes.end(), r->entries.begin(), r->entries.end());
                }
            }
            std::stable_sort(changes.begin(), changes.end(),
                [](const JournalEntry &a, const JournalEntry &b) { return a.time > b.time; });
            src.changes = changes;
        };
        hooks.written = [&](const QString &path) {
            if (!visit.db || visit.id.isEmpty())
                return;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)
                || rec.db.addReport(visit.id, QFileInfo(path).fileName(), f.readAll()).isEmpty())
                visit.warn();
        };
        return ended(runReportCommand(session, operands, hooks, std::cout, std::cerr));
    }
    if (command == "scan" && operands.isEmpty())
        return runScan(session);
    if (command == "read" && operands.size() == 1)
        return ended(runRead(session, operands[0], visit));
    if (command == "live" && operands.isEmpty())
        return ended(runLive(session, count, waitLink, visit));
    if (command == "show" && operands.size() == 1)
        return runShow(operands[0], baud);
    if (command == "write" && operands.size() == 1)
        return ended(runWrite(session, operands[0], visit));
    if (command == "verify" && operands.size() == 1)
        return runVerify(session, operands[0]);
    if (command == "reset" && operands.isEmpty()) {
        if (!yes)
            return badInput("reset replaces every setting of the controller with the factory defaults; "
                            "give --yes to go ahead");
        return ended(runReset(session, visit));
    }
    if (command.isEmpty())
        return badInput(std::string("no command\n") + Usage);
    return badInput("bad command line for '" + command.toStdString() + "'\n" + Usage);
}
