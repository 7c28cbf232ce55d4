#include "ChangeWords.h"

#include "ChangeHistory.h"
#include "ImageCompare.h"
#include "MapAxes.h"
#include "MapRegions.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvane {

namespace {

struct MapWords {
    const char *region; // the first word of a RegionDifference's name
    const char *name;
    const char *one; // a single cell or point
    const char *many;
};

// In the order the compare lists the maps.
constexpr std::array<MapWords, 6> Maps { {
    { "ReducerTempMap", "reducer temperature map", "cell", "cells" },
    { "GasTempMap", "gas temperature map", "cell", "cells" },
    { "MainMap", "main map", "cell", "cells" },
    { "Map2D", "2D map", "point", "points" },
    { "RpmAxis", "rpm axis", "point", "points" },
    { "InjTimeAxis", "injection-time axis", "point", "points" },
} };

QString counted(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Up to this many changed cells of one map are listed cell by cell; more make one line.
constexpr int CellsListed = 3;

// One changed cell or point of a map: where it lies and its value before and after.
struct CellChange {
    QString where; // "3.0 ms x 2000 rpm", "40 °C", "point 3"
    QString before, after; // as the grid shows them: "+13", "-2", "2000 rpm"
    int delta = 0; // after - before, for cells whose values are numbers
    bool numeric = true;
    int row = 0, col = 0; // main map: the row (injection-time band) and column (speed band); else col
};

QString range(const QString &lo, const QString &hi, const QString &unit)
{
    return (lo == hi ? lo : QStringLiteral("%1-%2").arg(lo, hi)) + unit;
}

// The cell of a region difference, labelled with the axes of `after` (the image as the action
// left it; the labels the grid showed).
CellChange cellChange(const RegionDifference &d, std::size_t map, const ParameterImage &before,
    const ParameterImage &after, const TimeBases &tb)
{
    CellChange c;
    const QChar point = QLatin1Char('.');
    const int a = d.a.toInt(), b = d.b.toInt();
    c.delta = b - a;
    switch (map) {
    case 0:
    case 1: { // a temperature map: six points (degrees) and six corrections (percent)
        const int base
            = maps::regionInfo(map == 0 ? maps::Region::ReducerTempPoints : maps::Region::GasTempPoints).firstByte;
        const int i = d.offset - base;
        c.col = i % 6;
        if (i < 6) {
            c.where = QStringLiteral("point %1").arg(c.col + 1);
            c.before = d.a + QStringLiteral(" °C");
            c.after = d.b + QStringLiteral(" °C");
        } else {
            c.where = QStringLiteral("%1 °C").arg(after.sbyte(base + c.col));
            c.before = maps::formatCorrection(a);
            c.after = maps::formatCorrection(b);
        }
        break;
    }
    case 2: { // the main map: rows are injection-time bands, columns speed bands
        c.row = (d.offset - maps::MainMapFirstByte) / maps::MainMapCols;
        c.col = (d.offset - maps::MainMapFirstByte) % maps::MainMapCols;
        c.where = QStringLiteral("%1 ms x %2 rpm")
                      .arg(maps::injAxisText(after, c.row, tb, point), maps::rpmAxisText(after, c.col, tb));
        c.before = maps::formatCorrection(a);
        c.after = maps::formatCorrection(b);
        break;
    }
    case 3: // the 2D map over injection time
        c.col = d.offset - maps::Map2DFirstByte;
        c.where = QStringLiteral("%1 ms").arg(maps::injAxisText(after, c.col, tb, point));
        c.before = maps::formatCorrection(a);
        c.after = maps::formatCorrection(b);
        break;
    default: { // an axis point
        const bool rpm = map == 4;
        c.col = d.name.section(QLatin1Char(' '), 1, 1).toInt() - 1;
        c.where = QStringLiteral("point %1").arg(c.col + 1);
        // As the grid's header shows the points (times with two decimals, as the axis page types them).
        c.before = rpm ? d.a + QStringLiteral(" rpm")
                       : maps::injAxisText(before, c.col, tb, point, 2) + QStringLiteral(" ms");
        c.after = rpm ? d.b + QStringLiteral(" rpm")
                      : maps::injAxisText(after, c.col, tb, point, 2) + QStringLiteral(" ms");
        c.numeric = false;
        // The same shown value, another stored one: say so, or the line would read as no change.
        if (c.before == c.after) {
            c.before += QStringLiteral(" (stored %1)").arg(before.wordAt(d.offset / 2));
            c.after += QStringLiteral(" (stored %1)").arg(after.wordAt(d.offset / 2));
        }
        break;
    }
    }
    return c;
}

// The lines of one map's changed cells: each cell ("main map: 3.0 ms x 2000 rpm +13 -> +14"), or
// for many one line with the count, the change and the region ("main map: 12 cells, +1 each
// (2.0-3.5 ms x 1500-2500 rpm)").
void mapLines(const MapWords &words, std::size_t map, const std::vector<CellChange> &cells, const ParameterImage &after,
    const TimeBases &tb, std::vector<ChangeLine> &lines)
{
    const QString name = QLatin1String(words.name);
    if (static_cast<int>(cells.size()) <= CellsListed) {
        for (const CellChange &c : cells)
            lines.push_back({ name, QStringLiteral("%1 %2").arg(c.where, c.before), c.after });
        return;
    }
    QString text = counted(static_cast<int>(cells.size()), words.one, words.many);
    const bool numeric = std::all_of(cells.begin(), cells.end(), [](const CellChange &c) { return c.numeric; });
    if (numeric) {
        int lo = cells.front().delta, hi = lo;
        for (const CellChange &c : cells) {
            lo = std::min(lo, c.delta);
            hi = std::max(hi, c.delta);
        }
        text += lo == hi ? QStringLiteral(", %1 each").arg(maps::formatCorrection(lo))
                         : QStringLiteral(", %1 to %2").arg(maps::formatCorrection(lo), maps::formatCorrection(hi));
    }
    int rowLo = cells.front().row, rowHi = rowLo, colLo = cells.front().col, colHi = colLo;
    for (const CellChange &c : cells) {
        rowLo = std::min(rowLo, c.row);
        rowHi = std::max(rowHi, c.row);
        colLo = std::min(colLo, c.col);
        colHi = std::max(colHi, c.col);
    }
    const QChar point = QLatin1Char('.');
    QString region;
    if (map == 2)
        region = QStringLiteral("%1 x %2").arg(range(maps::injAxisText(after, rowLo, tb, point),
                                                   maps::injAxisText(after, rowHi, tb, point), QStringLiteral(" ms")),
            range(maps::rpmAxisText(after, colLo, tb), maps::rpmAxisText(after, colHi, tb), QStringLiteral(" rpm")));
    else if (map == 3)
        region = range(maps::injAxisText(after, colLo, tb, point), maps::injAxisText(after, colHi, tb, point),
            QStringLiteral(" ms"));
    else
        region = QStringLiteral("%1 %2").arg(QLatin1String(colLo == colHi ? words.one : words.many),
            range(QString::number(colLo + 1), QString::number(colHi + 1), QString()));
    lines.push_back({ name, QString(), QStringLiteral("%1 (%2)").arg(text, region) });
}

// A spin edit's number with the decimals the control shows (of its step: 0.05 shows two).
QString shownWords(const Shown &shown, const FieldDef &field)
{
    if (shown.kind == ShownKind::Number && field.controlKind == ControlKind::SpinEdit) {
        const int decimals = field.step > 0 && field.step < 1
            ? std::min(3, static_cast<int>(std::ceil(-std::log10(field.step) - 1e-9)))
            : 0;
        return QString::number(shown.number, 'f', decimals);
    }
    const QString text = shownText(shown);
    // An empty item text: an empty `before` is what marks a map's line.
    return text.isEmpty() ? QStringLiteral("(empty)") : text;
}

} // namespace

std::vector<ChangeLine> describeChanges(const JournalEntry &entry, const ImageBytes &before, const ImageBytes &after,
    const TimeBases &timeBases, const FieldCaption &caption)
{
    std::array<bool, ImageSize> sent {};
    for (const TouchedByte &b : entry.bytes)
        if (b.offset >= 0 && b.offset < ImageSize)
            sent[static_cast<std::size_t>(b.offset)] = true;
    auto sentIn = [&](int offset, int size) {
        for (int i = std::max(offset, 0); i < offset + size && i < ImageSize; ++i)
            if (sent[static_cast<std::size_t>(i)])
                return true;
        return false;
    };

    ParameterImage a, b;
    a.bytes = before;
    b.bytes = after;
    const ImageComparison c = compareImages(a, b, timeBases);

    std::vector<ChangeLine> lines;
    for (const FieldDifference &d : c.fields) {
        // A request word is no setting: its value asks the controller to do something.
        if (!sentIn(d.field->offset, d.field->byteSize()) || isRequestByte(d.field->offset))
            continue;
        QString name = caption ? caption(*d.field) : QString();
        if (name.isEmpty())
            name = QString::fromLatin1(d.field->name);
        ChangeLine line { name, shownWords(d.a, *d.field), shownWords(d.b, *d.field) };
        // The control shows the same, the stored values differ: say so, or the line would read as
        // no change.
        if (line.before == line.after) {
            line.before += QStringLiteral(" (stored %1)").arg(d.storedA);
            line.after += QStringLiteral(" (stored %1)").arg(d.storedB);
        }
        // A control kept in several places (the heating mode, valvetronic) is one line.
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(std::move(line));
    }

    std::array<std::vector<CellChange>, Maps.size()> cells {};
    int otherBytes = 0;
    for (const RegionDifference &d : c.regions) {
        const QString region = d.name.section(QLatin1Char(' '), 0, 0);
        const auto map = std::find_if(
            Maps.begin(), Maps.end(), [&](const MapWords &m) { return region == QLatin1String(m.region); });
        if (map != Maps.end()) {
            const auto m = static_cast<std::size_t>(map - Maps.begin());
            if (sentIn(d.offset, d.size))
                cells[m].push_back(cellChange(d, m, a, b, timeBases));
            continue;
        }
        // A run of bytes no field or map covers: each of them differs.
        for (int i = d.offset; i < d.offset + d.size; ++i)
            otherBytes += sentIn(i, 1) && !isRequestByte(i) ? 1 : 0;
    }
    for (std::size_t m = 0; m < Maps.size(); ++m)
        if (!cells[m].empty())
            mapLines(Maps[m], m, cells[m], b, timeBases, lines);
    if (otherBytes > 0)
        lines.push_back({ QStringLiteral("other bytes"), QString(), counted(otherBytes, "byte", "bytes") });
    return lines;
}

QString changeText(const ChangeLine &line)
{
    if (line.before.isEmpty())
        return QStringLiteral("%1: %2").arg(line.setting, line.after);
    return QStringLiteral("%1: %2 -> %3").arg(line.setting, line.before, line.after);
}

} // namespace kelvane
