/*
 * Turns a controller's parameter image, with the report's language texts, into a ReportDocument:
 * settings pages, maps, service and work times, faults, trouble codes and the visit's net changes.
 * buildReport walks the basic and advanced settings sections and keeps only the controls that
 * shownNow allows. Each kept control becomes a row through settingRow and shownValue, which decode
 * the field from the field table and write numbers with the report's decimal point. Other helpers
 * name the PDF file, pick one day's journal entries for one controller revision, list the car's
 * lines and gather every text the document prints.
 */
#include "ReportContent.h"

#include "FieldCodec.h"
#include "FieldTable.h"
#include "ImageCompare.h"
#include "JournalPolicy.h"
#include "Languages.h"
#include "Map2D.h"
#include "MapAxes.h"
#include "Readings.h"
#include "SettingCaptions.h"
#include "SettingsSections.h"

#include <cmath>
#include <cstring>

#ifndef KELVANE_VERSION
// programVersion shows this when the build defines no version.
#define KELVANE_VERSION "unknown"
#endif

namespace kelvane::report {

namespace {

// Linear search by control name; null for a control the table lacks. Callers then list the control
// anyway (shownNow) or leave its value empty (settingRow).
const FieldDef *fieldOf(const char *control)
{
    for (const FieldDef &f : fieldTable()) {
        if (std::strcmp(f.control, control) == 0)
            return &f;
    }
    return nullptr;
}

int decimalsFor(double step)
{
    if (step <= 0 || step >= 1)
        return 0;
    return std::min(3, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

// Fixed notation, then the point is swapped: number(2.5, 1, ',') gives "2,5".
QString number(double value, int decimals, QChar point)
{
    QString text = QString::number(value, 'f', decimals);
    if (point != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// Holds a reference to the language texts, so a Texts must not outlive the LanguageTexts it was
// made from.
struct Texts {
    const LanguageTexts &lang;
    QString caption(const char *name) const { return captionText(name, lang); }
    QString tab(const char *name) const { return targetText(TextTargetKind::TabCaption, name, -1, lang); }
    QString item(const char *combo, int index) const
    {
        return targetText(TextTargetKind::ComboItem, combo, index, lang);
    }
    QString status(const char *member) const { return targetText(TextTargetKind::StatusText, member, -1, lang); }
    QString global(const char *member) const { return targetText(TextTargetKind::GlobalText, member, -1, lang); }
    // A switch's state: the texts the temperature-correction switches show.
    QString onOff(bool on) const
    {
        return on ? targetText(TextTargetKind::OnText, "AbToggleSwitchTempCorProp", -1, lang)
                  : targetText(TextTargetKind::OffText, "AbToggleSwitchTempCorProp", -1, lang);
    }
    // Falls back to the built-in fault text when the language has none, and to an empty string
    // when neither exists.
    QString fault(int code) const
    {
        const QString t = targetText(TextTargetKind::FaultText, nullptr, code, lang);
        return t.isEmpty() ? QString::fromUtf8(defaultFaultText(code) ? defaultFaultText(code) : "") : t;
    }
};

// The value a control shows, in the report's language.
QString shownValue(
    const ParameterImage &image, const FieldDef &f, const DecodeContext &ctx, const Texts &t, QChar point)
{
    // A combo item's language text is preferred, and the decoder's own text is used when the
    // language lacks it. A track bar shows its position, plus the page's percent when percentEdit
    // is set.
    const Shown s = decodeField(image, f, ctx);
    switch (s.kind) {
    case ShownKind::Number:
        return number(s.number, decimalsFor(f.step), point);
    case ShownKind::Item: {
        const QString text = t.item(f.control, s.index);
        return text.isEmpty() ? s.text : text;
    }
    case ShownKind::Position: {
        QString text = QString::number(s.index);
        // The percent the page shows beside the track bar.
        if (f.percentEdit)
            text += QLatin1String(" (") + number(shownPercent(image, f), 1, point) + QLatin1String(" %)");
        return text;
    }
    case ShownKind::Flag:
        return t.onOff(s.on);
    case ShownKind::NoSelection:
        return QString();
    case ShownKind::Blank:
        return s.text.trimmed();
    case ShownKind::Table:
        return shownText(s);
    }
    return QString();
}

// A control without a field definition is always listed; the others only when settingShown says
// the page shows them now.
bool shownNow(const char *control, const ParameterImage &image, const DecodeContext &ctx)
{
    const FieldDef *f = fieldOf(control);
    return !f || settingShown(*f, image, ctx);
}

SettingRow settingRow(
    const char *control, const ParameterImage &image, const DecodeContext &ctx, const Texts &t, QChar point)
{
    // A row keeps its control name, so it can be told apart from a heading row, which keeps the
    // heading's key.
    SettingRow row;
    row.control = QString::fromLatin1(control);
    const FieldDef *f = fieldOf(control);
    row.caption = settingCaption(control, t.lang);
    if (f && (f->controlKind == ControlKind::CheckBox))
        row.caption = checkBoxText(control, t.lang);
    // A control of a section's header (a preset box, a switch) has the section's title as its caption.
    // The ":" some labels end in is left to the report's column.
    row.caption = settingName(row.caption);
    // With no field definition the value stays empty, but the caption and unit are still filled.
    if (f)
        row.value = shownValue(image, *f, ctx, t, point);
    row.unit = settingUnit(control);
    return row;
}

// Reads the six cells of row 0 of each region: the temperature points and their corrections.
TempMapTable tempMap(const ParameterImage &image, maps::Region points, maps::Region corrections)
{
    TempMapTable m;
    for (int i = 0; i < 6; ++i) {
        m.points[static_cast<std::size_t>(i)] = maps::cellValue(image, points, 0, i);
        m.corrections[static_cast<std::size_t>(i)] = maps::cellValue(image, corrections, 0, i);
    }
    return m;
}

QString hoursMinutes(std::uint32_t seconds)
{
    // For example, 3725 s gives 1 h and 62 % 60 = 2 minutes, written "1 h 02 min".
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'));
}

QString serviceText(const ParameterImage &image, const std::optional<WorkTimes> &work, const Texts &t)
{
    // A due value of 0 means the service reminder is off.
    const std::uint32_t due = image.dword(8);
    if (due == 0)
        return t.global("serviceOff");
    QString text = QStringLiteral("due at gas work time %1").arg(hoursMinutes(due));
    if (work && work->live) {
        // Minutes left only when work times are live. With due 36000 s and gas 30000 s, left is
        // 6000 / 60 = 100. A service already overdue shows -1.
        const long long left = due >= work->gasSeconds ? (static_cast<long long>(due) - work->gasSeconds) / 60 : -1;
        text = QStringLiteral("%1 [ %2 min. ], %3").arg(t.global("serviceTimeLeft")).arg(left).arg(text);
    }
    return text;
}

} // namespace

QString settingUnit(const char *control)
{
    const FieldDef *f = fieldOf(control);
    return f && f->unit ? QString::fromUtf8(f->unit) : QString();
}

QString portDescription(const ControllerSession &s)
{
    // Cuts the name to start at its last "COM". The number after those three letters looks up the
    // device, and the device's name is added in brackets when it is known.
    QString name = QString::fromStdString(s.linkState.PortName);
    const int com = name.lastIndexOf(QLatin1String("COM"));
    if (com >= 0)
        name = name.mid(com);
    const std::string device = s.ports.deviceForPort(name.mid(3).toInt());
    QString text = name;
    if (!device.empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(device));
    return text + QStringLiteral(", %1 baud").arg(baudFor(s.linkState.BaudFlag));
}

QString programVersion()
{
    return QStringLiteral(KELVANE_VERSION);
}

ReportDocument buildReport(const ReportSource &src)
{
    // src.image must be set; it is dereferenced without a check.
    const ParameterImage &image = *src.image;
    const DecodeContext ctx { src.timeBases };
    const Texts t { src.texts };
    const QChar point = src.decimalPoint;

    ReportDocument d;
    d.language = src.language;
    d.heading = QStringLiteral("Workshop report");
    d.workshopName = src.workshopName.trimmed();
    d.workshopAddress = src.workshopAddress.trimmed();
    d.car = src.car;
    d.fitterText = src.fitterText;
    d.created = src.created;
    d.programVersion = programVersion();
    d.fromController = src.fromController;
    d.source = src.source;
    d.hardwareRevision = src.hardwareRevision;
    d.softwareRevision = src.softwareRevision;

    // Two tabs, each with its own list of sections, in the order the report prints them.
    const std::pair<const char *, const std::vector<SettingsSection> *> pages[]
        = { { "TabSheet21", &basicSections() }, { "TabSheet22", &advancedSections() } };
    for (const auto &[tabName, sections] : pages) {
        SettingsPage page;
        page.title = t.tab(tabName);
        for (const SettingsSection &sec : *sections) {
            SettingsBlock block;
            block.title = t.caption(sec.headerName);
            // Falls back to the section's built-in caption when the language has no caption for
            // its header.
            if (block.title.isEmpty())
                block.title = QString::fromUtf8(sec.caption);
            // Header controls come first, before the body's rows.
            for (const char *c : sec.headerControls) {
                if (shownNow(c, image, ctx))
                    block.rows.push_back(settingRow(c, image, ctx, t, point));
            }
            if (sec.body == SectionBody::Rows) {
                for (const SectionRow &r : sec.rows) {
                    // A left name starting with "=" is a sub-heading, looked up without the "=".
                    // It becomes a row with an empty value and unit, and nothing on its right is
                    // listed.
                    if (r.left && r.left[0] == '=') {
                        QString heading = t.caption(r.left + 1);
                        if (heading.isEmpty())
                            heading = QString::fromUtf8(headingText(r.left + 1));
                        block.rows.push_back({ QString::fromLatin1(r.left + 1), heading, QString(), QString() });
                        continue;
                    }
                    // Left, then right; a missing side is null and skipped.
                    for (const char *c : { r.left, r.right }) {
                        if (c && shownNow(c, image, ctx))
                            block.rows.push_back(settingRow(c, image, ctx, t, point));
                    }
                }
            } else {
                for (const char *c : sec.controls) {
                    if (shownNow(c, image, ctx))
                        block.rows.push_back(settingRow(c, image, ctx, t, point));
                }
            }
            // These bodies add a temperature table or the service line after the section's rows.
            // The service text also fills d.serviceText below.
            if (sec.body == SectionBody::GasTempMap)
                block.tempMap = tempMap(image, maps::Region::GasTempPoints, maps::Region::GasTempCorrections);
            if (sec.body == SectionBody::ReducerTempMap)
                block.tempMap = tempMap(image, maps::Region::ReducerTempPoints, maps::Region::ReducerTempCorrections);
            if (sec.body == SectionBody::Service)
                block.lines << serviceText(image, src.workTimes, t);
            page.blocks.push_back(std::move(block));
        }
        d.pages.push_back(std::move(page));
    }

    // Main map axes: an rpm text for each column and an injection time for each row, with 2
    // decimals.
    for (int c = 0; c < maps::MainMapCols; ++c)
        d.mainMap.rpm[static_cast<std::size_t>(c)] = maps::rpmAxisText(image, c, src.timeBases);
    for (int r = 0; r < maps::MainMapRows; ++r) {
        d.mainMap.injMs[static_cast<std::size_t>(r)] = maps::injAxisText(image, r, src.timeBases, point, 2);
        for (int c = 0; c < maps::MainMapCols; ++c)
            d.mainMap.percent[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]
                = maps::cellValue(image, maps::Region::MainMap, r, c);
    }
    for (int k = 0; k < maps::Map2DEntries; ++k) {
        d.map2D.injMs[static_cast<std::size_t>(k)] = maps::injAxisText(image, k, src.timeBases, point, 2);
        d.map2D.percent[static_cast<std::size_t>(k)] = maps::map2DValue(image, k);
    }

    d.serviceText = serviceText(image, src.workTimes, t);
    // Live work times from the source when given; otherwise petrol and gas seconds are read from
    // the saved image at offsets 12 and 16.
    WorkTimes work;
    if (src.workTimes) {
        work = *src.workTimes;
    } else {
        work.petrolSeconds = image.dword(12);
        work.gasSeconds = image.dword(16);
    }
    StatusTexts status;
    status.workTime = t.status("workTime").toStdString();
    status.gasoline = t.status("gasoline").toStdString();
    status.gaz = t.status("gaz").toStdString();
    d.workTimeText = QString::fromStdString(
        workTimeText(work.petrolSeconds, work.gasSeconds, status, static_cast<char>(point.toLatin1())));
    // Also marks work times that were passed in but are not live.
    if (!work.live)
        d.workTimeText += QStringLiteral(" (as saved in the parameters)");

    // Each fault line is "code text", or the code alone when no text exists. The note appears only
    // when more faults are stored than the grid lists.
    if (src.errors) {
        d.faults.read = true;
        for (const FaultEntry &e : src.errors->faults) {
            const QString text = t.fault(e.code);
            d.faults.lines.push_back(
                text.isEmpty() ? QString::number(e.code) : QStringLiteral("%1 %2").arg(e.code).arg(text));
        }
        if (src.errors->notShown() > 0)
            d.faults.note
                = QStringLiteral("(%1 faults stored, the first %2 listed)").arg(src.errors->count).arg(ErrorGridRows);
    }
    if (src.troubleCodes) {
        d.troubleCodes.read = true;
        for (const std::string &c : *src.troubleCodes)
            d.troubleCodes.codes.push_back(QString::fromStdString(c));
    }
    // The note is copied even when no trouble codes were read.
    d.troubleCodes.note = src.troubleCodesNote;

    // The visit's net changes: each setting from its value before the first change to its value
    // after the last, the maps cell by cell; a change taken back is none. Events are listed by
    // their action.
    if (src.fromController || !src.changes.empty()) {
        // Fields with an empty control name get no action name.
        const NetChanges net = netChanges(src.changes, image.bytes, src.timeBases, [&t](const FieldDef &field) {
            return field.control[0] ? journalActionName(QString::fromLatin1(field.control), t.lang) : QString();
        });
        // Setting changes carry no time or action; listed events carry a local HH:mm:ss time and
        // their action, with no setting.
        for (const ChangeLine &c : net.lines)
            d.changes.push_back({ QString(), QString(), c.setting, c.before, c.after });
        for (const JournalEntry &e : net.listed)
            d.changes.push_back({ e.time.toLocalTime().toString(QStringLiteral("HH:mm:ss")),
                journalActionName(e.action, t.lang), QString(), QString(), QString() });
        // Marks the changes as read, so an empty list prints "no changes" in texts().
        d.changesRead = true;
    }
    return d;
}

// Keeps entries of the given local day. Entries whose revisions are both 0 are kept for any
// controller; the others only when both revisions match.
std::vector<JournalEntry> visitEntries(
    const std::vector<JournalEntry> &entries, const QDate &day, int hardwareRevision, int softwareRevision)
{
    std::vector<JournalEntry> out;
    for (const JournalEntry &e : entries) {
        if (e.time.toLocalTime().date() != day)
            continue;
        const bool known = e.hardwareRevision != 0 || e.softwareRevision != 0;
        if (known && (e.hardwareRevision != hardwareRevision || e.softwareRevision != softwareRevision))
            continue;
        out.push_back(e);
    }
    return out;
}

QString reportFileName(const QString &plate, const QDate &day)
{
    // Only letters and digits of the plate, in upper case: "ab-12 cd" gives "AB12CD" and the file
    // "report AB12CD <yyyy-MM-dd>.pdf". A plate with none of them gives "report <yyyy-MM-dd>.pdf".
    QString key;
    for (const QChar c : plate)
        if (c.isLetterOrNumber())
            key += c.toUpper();
    const QString date = day.toString(Qt::ISODate);
    return key.isEmpty() ? QStringLiteral("report %1.pdf").arg(date)
                         : QStringLiteral("report %1 %2.pdf").arg(key, date);
}

std::vector<std::pair<QString, QString>> carLines(const ReportDocument &d)
{
    std::vector<std::pair<QString, QString>> out;
    if (!d.car)
        return out;
    const ReportCar &c = *d.car;
    // Parts are trimmed and empty ones dropped, so a missing engine leaves no double space.
    auto joined = [](QStringList parts, const QString &separator) {
        for (QString &p : parts)
            p = p.trimmed();
        parts.removeAll(QString());
        return parts.join(separator);
    };
    const QString model = joined({ c.make, c.model, c.engine }, QStringLiteral(" "));
    const QString customer = joined({ c.customerName, c.customerPhone }, QStringLiteral(", "));
    // Rows whose value ends up empty are left out. A document without a car gives no rows at all.
    for (const auto &[k, v] :
        { std::pair { QStringLiteral("Car"), c.plate.trimmed() }, std::pair { QStringLiteral("VIN"), c.vin.trimmed() },
            std::pair { QStringLiteral("Make and model"), model },
            std::pair { QStringLiteral("Gas kit"), c.gasKit.trimmed() },
            std::pair { QStringLiteral("Customer"), customer } })
        if (!v.isEmpty())
            out.push_back({ k, v });
    return out;
}

// Every text the document prints, in print order, with empty strings removed. Map cell numbers are
// not included, only the main map's axis texts.
QStringList ReportDocument::texts() const
{
    QStringList out;
    out << workshopName << workshopAddress << heading;
    for (const auto &[k, v] : carLines(*this))
        out << k << v;
    out << fitterText << created.toString(QStringLiteral("yyyy-MM-dd HH:mm")) << programVersion << source;
    for (const SettingsPage &p : pages) {
        out << p.title;
        for (const SettingsBlock &b : p.blocks) {
            out << b.title;
            for (const SettingRow &r : b.rows)
                out << r.caption << r.value << r.unit;
            out << b.lines;
        }
    }
    for (const QString &s : mainMap.rpm)
        out << s;
    for (const QString &s : mainMap.injMs)
        out << s;
    out << serviceText << workTimeText;
    for (const QString &s : faults.lines)
        out << s;
    for (const QString &s : troubleCodes.codes)
        out << s;
    // Mirrors the printed "no changes" line, which appears only when changes were read and none
    // remained.
    if (changes.empty() && changesRead)
        out << QStringLiteral("no changes");
    for (const ChangeRow &c : changes)
        out << c.action << c.setting << c.before << c.after;
    out.removeAll(QString());
    return out;
}

} // namespace kelvane::report
