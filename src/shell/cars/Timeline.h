#pragma once
// A car's timeline in words, as the records dialog shows it: for each visit its heading (when, how,
// which controller) and what it holds: the settings it changed, net and in the chosen language, the
// actions listed by name (an erase, a mode switch), the faults read, the files and restore points,
// the reports. Plain text built from the records; no widgets.

#include "CarRecords.h"
#include "FaultTexts.h"
#include "LanguageFile.h"

#include <QDate>
#include <QString>

#include <vector>

namespace kelvane {

// "12 May 2026": how a day is named to the fitter.
QString dayText(const QDate &day);
// "WX 12345, Skoda Octavia 1.6: same settings as left on 12 May 2026" and its kin: the recognition
// bar's headline (empty for no car found, which the bar says in its own words).
QString recognitionHeadline(const records::Recognition &recognition);

// "2026-05-12 14:03-14:40  window  COM3  hw 2 sw 3" (local time).
QString visitHeading(const records::Visit &visit);
// The port as the visit names it in full: "COM3 (/dev/ttyUSB0), 57600 baud".
QString visitPort(const records::Visit &visit);

struct TimelineLine {
    enum class Kind { Change, Action, Faults, File, Report, Note };
    Kind kind = Kind::Note;
    QString text;
    QString reportId; // Report: the report it names
    QString reportName; // and the name it was saved under
};

// What one visit holds, in the order the dialog lists it: the net changes, the actions listed by
// name, then the events and reports in their order ("no changes" for a visit that holds nothing at
// all). `current` is the image the changes are read against (the visit's image as left); `texts`
// the chosen language, `faults` the fault texts in it.
std::vector<TimelineLine> visitLines(const records::VisitRecord &visit, const ImageBytes &current,
    const TimeBases &timeBases, const LanguageTexts &texts, const FaultTexts &faults);

// The image a visit left the controller with: as left, else as found; nothing when neither is kept.
std::optional<ImageBytes> visitImage(records::CarRecords &records, const records::Visit &visit);

} // namespace kelvane
