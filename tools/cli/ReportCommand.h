#pragma once
// kelvane-cli report OUT.pdf [--from FILE [--baud 38400|57600]] [--title TEXT] [--lang LANGUAGE|FILE]
//
// Writes the workshop report as an A4 PDF: from the controller it finds (its image, work times,
// error memory and, with OBD/CAN enabled, the car's trouble codes), or with --from from a parameter
// file (no faults). The car, the workshop and the visit's changes come from the caller (the car
// records). --title is the free text for the workshop and the car. --lang picks the language by
// its name ("Polish") or a language file; without it the choice in lan.txt of the current directory
// is used, as the window does (English when there is none). A target that exists and is not a
// regular file is refused before anything is read; the PDF is written whole or not at all.

#include "ControllerSession.h"
#include "ReportContent.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <iosfwd>
#include <memory>

namespace kelvane {

// The application object of kelvane-cli: a QGuiApplication on the offscreen platform for the report
// (fonts and PDF painting need Qt Gui; no display is used), a QCoreApplication for every other command.
std::unique_ptr<QCoreApplication> makeCliApplication(int &argc, char **argv);

struct ReportCliHooks {
    // Scans for the controller: -1 when connected, else the exit code (the reason already printed).
    std::function<int()> connect;
    std::function<bool()> cancelled;
    // Fills in what the car records know (the car, the workshop, the visit's changes) once the
    // source has its image, revisions and time; the controller is still connected. May be empty.
    std::function<void(report::ReportSource &source)> fromRecords;
    // The report was written to `path` (kept with the visit by the caller). May be empty.
    std::function<void(const QString &path)> written;
};

// `operands`: every argument after "report" but the --com options. Exit codes as the other
// commands: 0 written, 1 no controller, 2 bad input or the file cannot be written (nothing written),
// 4 a read of the controller failed (nothing written), 130 interrupted.
int runReportCommand(ControllerSession &session, const QStringList &operands, const ReportCliHooks &hooks,
    std::ostream &out, std::ostream &err);

} // namespace kelvane
