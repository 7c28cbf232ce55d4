/*
 * Turns car records into the plain text the records dialog shows. visitLines builds one visit's
 * lines: net setting changes through netChanges and changeText, then the actions listed by name,
 * then the events, with their text from eventText and their kind from eventLineKind, then the
 * reports, which carry their id and name. visitImage picks the image a visit's changes are read
 * against. dayText, visitHeading and recognitionHeadline format days and headings in fixed English
 * wording.
 */
#include "Timeline.h"

#include "ChangeWords.h"
#include "FieldTable.h"
#include "JournalPolicy.h"

#include <QFileInfo>
#include <QLocale>

namespace kelvane {

QString dayText(const QDate &day)
{
    // The English locale keeps month names in English whatever the system's language is.
    return QLocale(QLocale::English).toString(day, QStringLiteral("d MMMM yyyy"));
}

QString visitPort(const records::Visit &visit)
{
    return visit.port;
}

QString recognitionHeadline(const records::Recognition &r)
{
    // The day the matched settings were left, read in local time.
    const QString day = dayText(r.leftAt.toLocalTime().date());
    switch (r.kind) {
    case records::MatchKind::Same:
        return QStringLiteral("%1: same settings as left on %2").arg(r.car.title(), day);
    case records::MatchKind::Near:
        // Exactly one differing setting takes the singular; any other count is inserted, so 3
        // gives "3 settings differ since". The chained arg calls are needed because the count is a
        // number.
        return r.differing == 1
            ? QStringLiteral("%1: 1 setting differs since %2").arg(r.car.title(), day)
            : QStringLiteral("%1: %2 settings differ since %3").arg(r.car.title()).arg(r.differing).arg(day);
    case records::MatchKind::None:
        break;
    }
    return QString();
}

QString visitHeading(const records::Visit &v)
{
    const QDateTime start = v.started.toLocalTime();
    QString when = start.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // An end time appears only when it is valid. An end on another day adds the full date and
    // time. An end on the same day in another minute adds only "-HH:mm", so 14:03 and 14:40 give
    // "14:03-14:40". An end in the same minute adds nothing.
    if (v.ended.isValid()) {
        const QDateTime end = v.ended.toLocalTime();
        if (end.date() != start.date())
            when += end.toString(QStringLiteral(" - yyyy-MM-dd HH:mm"));
        else if (end.toString(QStringLiteral("HH:mm")) != start.toString(QStringLiteral("HH:mm")))
            when += end.toString(QStringLiteral("-HH:mm"));
    }
    QStringList parts { when };
    if (!v.source.isEmpty())
        parts << v.source;
    // The port by its name ("COM3"); its device and speed are in visitPort().
    if (!v.port.isEmpty())
        parts << v.port.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(','));
    // Shown when either revision is nonzero; when both are zero the part is left out.
    if (v.hardwareRevision || v.softwareRevision)
        parts << QStringLiteral("hw %1 sw %2").arg(v.hardwareRevision).arg(v.softwareRevision);
    return parts.join(QStringLiteral("  "));
}

namespace {

QString eventText(const records::VisitEvent &e, const FaultTexts &faults)
{
    using records::EventKind;
    const QString time = e.time.toLocalTime().toString(QStringLiteral("HH:mm"));
    // A path shows only its file name; a detail that yields no file name is shown whole.
    const QString name = QFileInfo(e.detail).fileName().isEmpty() ? e.detail : QFileInfo(e.detail).fileName();
    switch (e.kind) {
    case EventKind::RestorePoint:
        return QStringLiteral("%1 restore point %2").arg(time, name);
    case EventKind::FileLoaded:
        return QStringLiteral("%1 parameter file loaded: %2").arg(time, name);
    case EventKind::FileSaved:
        return QStringLiteral("%1 saved as parameter file: %2").arg(time, name);
    case EventKind::FileImported:
        return QStringLiteral("%1 parameter file taken into the records: %2").arg(time, name);
    case EventKind::FaultsRead: {
        if (e.codes.isEmpty())
            return QStringLiteral("%1 error memory read: no faults").arg(time);
        QStringList lines;
        // Each code is read as an unsigned number and narrowed to 16 bits for faultLine; a code
        // that does not parse becomes 0. simplified() folds line breaks and runs of spaces so that
        // every fault stays on one line.
        for (const QString &code : e.codes)
            lines << QString::fromStdString(faultLine(static_cast<std::uint16_t>(code.toUInt()), faults)).simplified();
        return QStringLiteral("%1 faults: %2").arg(time, lines.join(QStringLiteral("; ")));
    }
    case EventKind::FaultsErased:
        return QStringLiteral("%1 error memory erased").arg(time);
    case EventKind::TroubleCodesRead:
        return e.codes.isEmpty()
            ? QStringLiteral("%1 OBD trouble codes read: none").arg(time)
            : QStringLiteral("%1 OBD trouble codes: %2").arg(time, e.codes.join(QStringLiteral(", ")));
    case EventKind::TroubleCodesErased:
        return QStringLiteral("%1 OBD trouble codes erased").arg(time);
    case EventKind::Adaptation:
        return QStringLiteral("%1 adaptation: %2").arg(time, e.detail);
    case EventKind::ServiceInterval:
        return QStringLiteral("%1 service interval: %2").arg(time, e.detail);
    }
    // Reached only for a kind outside the switch: the time and the detail as they stand.
    return QStringLiteral("%1 %2").arg(time, e.detail);
}

// Sorts events into the line kinds the dialog marks: reads and erases of faults and trouble codes,
// file and restore point events, and notes for everything else.
TimelineLine::Kind eventLineKind(records::EventKind kind)
{
    using records::EventKind;
    switch (kind) {
    case EventKind::FaultsRead:
    case EventKind::FaultsErased:
    case EventKind::TroubleCodesRead:
    case EventKind::TroubleCodesErased:
        return TimelineLine::Kind::Faults;
    case EventKind::RestorePoint:
    case EventKind::FileLoaded:
    case EventKind::FileSaved:
    case EventKind::FileImported:
        return TimelineLine::Kind::File;
    default:
        return TimelineLine::Kind::Note;
    }
}

} // namespace

std::vector<TimelineLine> visitLines(const records::VisitRecord &v, const ImageBytes &current,
    const TimeBases &timeBases, const LanguageTexts &texts, const FaultTexts &faults)
{
    std::vector<TimelineLine> out;
    // The entries are read against `current`; the lambda names a field's control action in the
    // chosen language, or gives nothing for a field whose control string is empty.
    const NetChanges net = netChanges(v.entries, current, timeBases, [&texts](const FieldDef &field) {
        return field.control[0] ? journalActionName(QString::fromLatin1(field.control), texts) : QString();
    });
    for (const ChangeLine &c : net.lines)
        out.push_back({ TimelineLine::Kind::Change, changeText(c), QString(), QString() });
    for (const JournalEntry &e : net.listed)
        out.push_back({ TimelineLine::Kind::Action,
            QStringLiteral("%1 %2").arg(
                e.time.toLocalTime().toString(QStringLiteral("HH:mm")), journalActionName(e.action, texts)),
            QString(), QString() });
    // A visit that changed nothing and did nothing else says so.
    if (net.lines.empty() && net.listed.empty() && v.events.empty() && v.reports.empty())
        out.push_back({ TimelineLine::Kind::Change, QStringLiteral("no changes"), QString(), QString() });
    for (const records::VisitEvent &e : v.events)
        out.push_back({ eventLineKind(e.kind), eventText(e, faults), QString(), QString() });
    for (const records::VisitReport &r : v.reports)
        out.push_back({ TimelineLine::Kind::Report,
            QStringLiteral("%1 report %2").arg(r.time.toLocalTime().toString(QStringLiteral("HH:mm")), r.fileName),
            r.id, r.fileName });
    return out;
}

std::optional<ImageBytes> visitImage(records::CarRecords &records, const records::Visit &v)
{
    // The image as left comes first; if its hash is kept but no image comes back, the image as
    // found is tried.
    if (!v.leftHash.isEmpty())
        if (std::optional<ImageBytes> left = records.image(v.leftHash))
            return left;
    if (!v.foundHash.isEmpty())
        return records.image(v.foundHash);
    return std::nullopt;
}

} // namespace kelvane
