/*
 * Writes the report PDF. First parse fills Options, then the target and the language are checked
 * before any file or port is read. Next a ReportSource is filled either from a parameter file
 * (--from) or from the connected controller: image, work times, error memory, and trouble codes
 * when OBD is present and enabled. The caller's fromRecords hook adds to it, buildReport turns it
 * into a document, and writeReportPdf writes it. On the controller path every failure goes through
 * stop, which disconnects first. makeCliApplication runs before all of this and picks the Qt
 * application class, because only report needs Qt Gui.
 */
#include "ReportCommand.h"

#include "DiagCommands.h"
#include "ErrorMemory.h"
#include "FieldCodec.h"
#include "FieldTable.h"
#include "ImageJson.h"
#include "Obd.h"
#include "ParameterFile.h"
#include "ReportContent.h"
#include "ReportLanguage.h"
#include "ReportPdf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstring>
#include <ostream>

namespace kelvane {

namespace {

constexpr int ExitOk = 0, ExitBadInput = 2, ExitNoData = 4, ExitInterrupted = 130;
// The count passed to rereadRejectedBlocks for rejected image blocks before the report is
// abandoned.
constexpr int ImageReadTries = 3;

int fail(std::ostream &err, int code, const QString &message)
{
    err << "kelvane-cli: " << message.toStdString() << "\n";
    return code;
}

struct Options {
    QString target;
    QString from;
    QString title;
    QString lang;
    int baud = 57600;
};

// Walks the operands once. The value lambda advances i, so an option's value is never taken as the
// target. The first non-option becomes the target; a second one, an unknown option or a missing
// value fails with error set. Example: "out.pdf --lang" fails with "--lang needs a value".
bool parse(const QStringList &args, Options &o, QString &error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&](QString &out) {
            if (i + 1 >= args.size()) {
                error = a + QStringLiteral(" needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == QLatin1String("--from")) {
            if (!value(o.from))
                return false;
        } else if (a == QLatin1String("--title")) {
            if (!value(o.title))
                return false;
        } else if (a == QLatin1String("--lang")) {
            if (!value(o.lang))
                return false;
        } else if (a == QLatin1String("--baud")) {
            QString v;
            if (!value(v))
                return false;
            // The text is compared as a string, so "57600.0" is refused even though it would parse
            // as a number.
            if (v != QLatin1String("38400") && v != QLatin1String("57600")) {
                error = QStringLiteral("--baud must be 38400 or 57600");
                return false;
            }
            o.baud = v.toInt();
        } else if (a.startsWith(QLatin1Char('-'))) {
            error = QStringLiteral("unknown option %1 for report").arg(a);
            return false;
        } else if (o.target.isEmpty()) {
            o.target = a;
        } else {
            error = QStringLiteral("report takes one output file");
            return false;
        }
    }
    if (o.target.isEmpty()) {
        error = QStringLiteral("usage: kelvane-cli report OUT.pdf [--from FILE [--baud 38400|57600]] [--title TEXT] "
                               "[--lang LANGUAGE|FILE]");
        return false;
    }
    return true;
}

// False when the field table has no "Obd" field; any nonzero stored value counts as enabled.
bool obdEnabled(const ParameterImage &image)
{
    const FieldDef *f = findField(QStringLiteral("Obd"));
    return f && storedValue(image, *f) != 0;
}

} // namespace

// Finds the command as the first argument that does not start with '-', skipping the value after
// --com, --car and --records. So in "--car REPORT read", "REPORT" is a plate and the command is
// read.
std::unique_ptr<QCoreApplication> makeCliApplication(int &argc, char **argv)
{
    bool report = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--com") == 0 || std::strcmp(argv[i], "--car") == 0
            || std::strcmp(argv[i], "--records") == 0) {
            ++i;
            continue;
        }
        if (argv[i][0] != '-') {
            report = std::strcmp(argv[i], "report") == 0;
            break;
        }
    }
    if (!report)
        return std::make_unique<QCoreApplication>(argc, argv);
    // The offscreen platform is set only when QT_QPA_PLATFORM is unset or empty, so a value the
    // caller gave is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

int runReportCommand(ControllerSession &s, const QStringList &operands, const ReportCliHooks &hooks, std::ostream &out,
    std::ostream &err)
{
    Options o;
    QString error;
    if (!parse(operands, o, error))
        return fail(err, ExitBadInput, error);
    if (!report::reportTargetUsable(o.target, &error))
        return fail(err, ExitBadInput, error);
    const QString cwd = QDir::currentPath();
    const report::ReportLanguage lang = report::loadReportLanguage(o.lang, cwd, QCoreApplication::applicationDirPath());
    if (!lang.error.isEmpty())
        return fail(err, ExitBadInput, lang.error);

    // The clock starts only after the file is loaded or the controller is connected, so the
    // printed time leaves out the scan.
    QElapsedTimer clock;
    report::ReportSource src;
    src.texts = lang.texts;
    src.language = lang.name;
    src.fitterText = o.title;
    src.created = QDateTime::currentDateTime();
    ParameterImage fileImage;
    if (!o.from.isEmpty()) {
        QString warning;
        if (!loadImageFile(o.from, fileImage, &warning, &error))
            return fail(err, ExitBadInput, error);
        if (!warning.isEmpty())
            err << "kelvane-cli: " << warning.toStdString() << "\n";
        src.image = &fileImage;
        // 38400 selects time-base set 1 and 57600 selects 0; the baud matters only here, since the
        // controller path takes s.timeBases.
        src.timeBases = timeBasesFor(o.baud == 38400 ? 1 : 0);
        src.source = QFileInfo(o.from).absoluteFilePath();
        clock.start();
    } else {
        // -1 means connected; any other code is returned unchanged, with no disconnect because
        // nothing is connected.
        if (const int failed = hooks.connect(); failed >= 0)
            return failed;
        clock.start();
        DiagCliOptions diag;
        diag.cancelled = hooks.cancelled;
        // Every failure after a connection goes through stop, so the port is released before the
        // message and exit code.
        auto stop = [&](int code, const QString &message) {
            s.connection.Disconnect();
            return fail(err, code, message);
        };
        // Returns -1 when every block is present, else the byte offset of a block still missing.
        // The interrupt is checked first, so an interrupt during the rereads exits 130 rather than
        // reporting a missing block.
        const int missing = s.connection.rereadRejectedBlocks(ImageReadTries);
        if (hooks.cancelled())
            return stop(ExitInterrupted, QStringLiteral("interrupted"));
        if (missing >= 0)
            return stop(ExitNoData,
                QStringLiteral("image read incomplete: the controller did not deliver the block at byte %1; "
                               "no report written")
                    .arg(missing));
        switch (waitForLiveRecord(s, diag)) {
        case DiagWait::Cancelled:
            return stop(ExitInterrupted, QStringLiteral("interrupted"));
        case DiagWait::TimedOut:
            return stop(ExitNoData, QStringLiteral("no live reply accepted; no report written"));
        case DiagWait::Done:
            break;
        }
        // The work times come from the live record that waitForLiveRecord just accepted, which is
        // why the wait comes first.
        src.workTimes = report::WorkTimes { s.live.u32(rec::PetrolWorkTime), s.live.u32(rec::GasWorkTime), true };
        ErrorMemory memory(s);
        const ErrorReadResult r = memory.read();
        // Any status other than Read stops with exit 4, so a report is never written with a
        // partial error memory.
        if (r.status != ErrorReadStatus::Read)
            return stop(ExitNoData, QStringLiteral("%1; no report written").arg(QLatin1String(ErrorReadFailedText)));
        src.errors = memory.list();
        // A trouble-code pass that times out only adds a note; the report is still written. Only
        // an interrupt stops it.
        if (s.conn.HardwareRevision < 2) {
            src.troubleCodesNote = QStringLiteral("not read: the controller has no OBD (hardware revision below 2)");
        } else if (!obdEnabled(s.image)) {
            src.troubleCodesNote = QStringLiteral("not read: OBD/CAN is disabled");
        } else {
            // The request must come before collectTroubleCodes, which waits only for slots
            // delivered after trouble codes were asked for.
            obdReadTroubleCodes(s);
            std::vector<std::string> codes;
            const DiagWait w = collectTroubleCodes(s, diag, codes);
            if (w == DiagWait::Cancelled)
                return stop(ExitInterrupted, QStringLiteral("interrupted"));
            if (w == DiagWait::Done)
                src.troubleCodes = codes;
            else
                src.troubleCodesNote
                    = QStringLiteral("not read: the controller delivered no complete trouble-code list");
        }
        src.image = &s.image;
        src.timeBases = s.timeBases;
        src.fromController = true;
        src.hardwareRevision = s.conn.HardwareRevision;
        src.softwareRevision = s.conn.SoftwareRevision;
        src.source = report::portDescription(s);
        // Called before Disconnect, so the hook runs with the controller still connected.
        if (hooks.fromRecords)
            hooks.fromRecords(src);
        s.connection.Disconnect();
    }
    // For --from the hook runs here; on the controller path it already ran above, and
    // fromController prevents a second call.
    if (!src.fromController && hooks.fromRecords)
        hooks.fromRecords(src);
    const report::ReportDocument doc = report::buildReport(src);
    if (!report::writeReportPdf(doc, o.target, &error))
        return fail(err, ExitBadInput, error + QStringLiteral("; no report written"));
    // Prints the language that was actually loaded, which may differ from what --lang named.
    out << "wrote " << o.target.toStdString() << " (" << doc.language.toStdString() << ") in " << clock.elapsed()
        << " ms\n";
    // Called only after writeReportPdf succeeded, so the caller never stores a report that was not
    // written.
    if (hooks.written)
        hooks.written(o.target);
    return ExitOk;
}

} // namespace kelvane
