/*
 * Builds, once, the table that describes every field of the Parameter image, and offers lookups
 * into it by field name and by control name. Each row gives a field's byte offset, width, sign,
 * bit place, encoding, control with its range or items, the write that sends it, and its labels.
 * The Row builder collects these through chained setters, and its conversion to FieldDef turns
 * each braced entry into a table element. fieldTable builds the vector on first use and never
 * changes it afterwards, so the pointers that findField and fieldOfControl return stay valid for
 * the life of the program. obdHoldItemText and the list helpers make the combo-box item texts that
 * the rows carry.
 */
#include "FieldTable.h"

#include <cstdlib>
#include <cstring>

namespace kelvane {

// Bytes the field takes in the image. A bit group still takes its whole byte, and a ByteTable
// takes `count` bytes, the value that length() sets (8 for ValvetronicTable).
int FieldDef::byteSize() const
{
    switch (width) {
    case FieldWidth::Byte:
    case FieldWidth::Bits:
        return 1;
    case FieldWidth::Word:
        return 2;
    case FieldWidth::Dword:
        return 4;
    case FieldWidth::ByteTable:
        return count;
    }
    // Reached only for a width value outside the enumerators; such a field is treated as one byte.
    return 1;
}

// Item text for stored byte n: the number followed by the trim percent in parentheses, with a
// decimal comma and at most two decimals. Example n = 129: v = 78125, hundredths = (78125 + 500) /
// 1000 = 78, giving "129(0,78)". For n = 0: v = -10000000, hundredths = 10000, giving "0(-100)".
// For n = 128 the result is "128(0)".
QString obdHoldItemText(int n)
{
    // The trim in units of 0.00001 %: (n - 128) x 100 / 128 = (n - 128) x 0.78125 exactly.
    const long long v = (static_cast<long long>(n) - 128) * 78125;
    // The magnitude is rounded so that negative trims round the same way as positive ones; the
    // sign is added back at the end.
    const long long hundredths = (std::llabs(v) + 500) / 1000; // half away from zero
    // Integer part of the percent; for hundredths = 78 this is "0", and the fraction is appended
    // after it.
    QString trim = QString::number(hundredths / 100);
    const long long frac = hundredths % 100;
    if (frac != 0) {
        // The fraction is padded to two digits so that 5 hundredths reads ",05" and not ",5". A
        // trailing zero is then chopped, so 50 hundredths reads ",5".
        QString digits = QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
        if (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        trim += QLatin1Char(',') + digits;
    }
    // The minus is added only to a nonzero rounded magnitude, so a trim that rounds to zero never
    // shows as "-0".
    if (v < 0 && hundredths != 0)
        trim.prepend(QLatin1Char('-'));
    return QString::number(n) + QLatin1Char('(') + trim + QLatin1Char(')');
}

namespace {

// Decimal texts from `from` to `to` inclusive, in steps of `step`, which must be positive.
// numbers(500, 2000, 100) gives 16 items, "500" to "2000". The result is empty when from > to.
QStringList numbers(int from, int to, int step = 1)
{
    QStringList out;
    for (int v = from; v <= to; v += step)
        out << QString::number(v);
    return out;
}

// "off" as item 0, followed by the speeds in steps of 100. offPlus(2000, 8000) gives 62 items, so
// item k (k >= 1) stands for 2000 + (k - 1) x 100.
QStringList offPlus(int from, int to)
{
    return QStringList { QStringLiteral("off") } + numbers(from, to, 100);
}

// "1,5" ... "3,0"
QStringList tenths(int fromTenths, int toTenths)
{
    QStringList out;
    // v / 10 and v % 10 split tenths into whole and fraction, so 23 becomes "2,3". This assumes v
    // is not negative. tenths(15, 30) gives 16 items.
    for (int v = fromTenths; v <= toTenths; ++v)
        out << QString::number(v / 10) + QLatin1Char(',') + QString::number(v % 10);
    return out;
}

// One item per byte value 0 to 255, so the item index equals the stored byte.
QStringList obdHoldItems()
{
    QStringList out;
    for (int n = 0; n < 256; ++n)
        out << obdHoldItemText(n);
    return out;
}

// Chained setters so that each table row stays on a few lines.
class Row {
public:
    // Sets only the place of the field; every other FieldDef member keeps its default until a
    // setter changes it.
    Row(const char *name, int offset, FieldWidth width)
    {
        f.name = name;
        f.offset = offset;
        f.width = width;
    }
    Row &sign()
    {
        f.isSigned = true;
        return *this;
    }
    // Selects a bit group: its first bit and its bit count, which is 1 unless given (RpmSignal
    // uses bits 0-1). This setter and length() both write `count`, which means bits for a Bits
    // field and bytes for a ByteTable.
    Row &bits(int bitNo, int count = 1)
    {
        f.bitNo = bitNo;
        f.count = count;
        return *this;
    }
    Row &length(int n)
    {
        f.count = n;
        return *this;
    }
    Row &inverted()
    {
        f.inverted = true;
        return *this;
    }
    // Each of ticks, period, linear, scaled and codec overwrites `encoding`, so only the last one
    // called on a row takes effect. The selector rows pass here is 0 or 1.
    Row &ticks(std::uint8_t selector)
    {
        f.encoding = Encoding::Ticks;
        f.selector = selector;
        return *this;
    }
    Row &period()
    {
        f.encoding = Encoding::Period;
        return *this;
    }
    // minStored is INT_MIN unless given; BeepTime passes 3 and SwitchBright passes 50.
    Row &linear(int mult, int add, int minStored = INT_MIN)
    {
        f.encoding = Encoding::Linear;
        f.mult = mult;
        f.add = add;
        f.minStored = minStored;
        return *this;
    }
    // The second store/show pair defaults to 1, so a two-argument call is a single factor each
    // way. RpmSignalV is the only row that uses the second pair.
    Row &scaled(long double store, long double show, long double store2 = 1, long double show2 = 1)
    {
        f.encoding = Encoding::Scaled;
        f.storeFactor = store;
        f.storeFactor2 = store2;
        f.showFactor = show;
        f.showFactor2 = show2;
        return *this;
    }
    Row &codec(Codec c)
    {
        f.encoding = Encoding::Custom;
        f.codec = c;
        return *this;
    }
    // Goes through codec(), so the row's encoding becomes Custom/OffRpmItem. The row also names
    // the Bits field that holds the speed's enable bit; MaxRpm passes "MaxRpmOn" and MinRpm passes
    // "MinRpmOn".
    Row &offRpm(int storeRpm, int showRpm, const char *enableField)
    {
        codec(Codec::OffRpmItem);
        f.storeRpm = storeRpm;
        f.showRpm = showRpm;
        f.enableField = enableField;
        return *this;
    }
    // Gives a combo box a text it shows instead of an item. The rows pass either an empty text or
    // a single blank.
    Row &blank(int below, const char *text)
    {
        f.hasBlank = true;
        f.blankBelow = below;
        f.blankText = text;
        return *this;
    }
    // Marks a field with no control whose value follows another field, by the name and divisor
    // given: SwitchBrightStep follows SwitchBright with 50, and CylinderTimeQuarter follows
    // CylinderTime with 4.
    Row &derivedFrom(const char *source, int div)
    {
        f.source = source;
        f.sourceDiv = div;
        return *this;
    }
    Row &spin(const char *control, double min, double max, double step)
    {
        return control_(control, ControlKind::SpinEdit, min, max, step);
    }
    Row &track(const char *control, int min, int max) { return control_(control, ControlKind::TrackBar, min, max, 1); }
    // Check boxes and toggle switches take a 0..1 range in steps of 1.
    Row &check(const char *control) { return control_(control, ControlKind::CheckBox, 0, 1, 1); }
    Row &toggle(const char *control) { return control_(control, ControlKind::ToggleSwitch, 0, 1, 1); }
    Row &combo(const char *control, QStringList items)
    {
        // A combo box's range is left at zero; its item list is what bounds the index.
        control_(control, ControlKind::ComboBox, 0, 0, 0);
        f.items = std::move(items);
        return *this;
    }
    // For a Byte write, sendIndex is the byte offset. For a Word write it is the word index, and
    // for a Dword write it is the first of two words. In this table a word index is the byte
    // offset / 2.
    Row &byteWrite(int offset)
    {
        f.send = SendKind::Byte;
        f.sendIndex = offset;
        return *this;
    }
    Row &wordWrite(int index)
    {
        f.send = SendKind::Word;
        f.sendIndex = index;
        return *this;
    }
    Row &dwordWrite(int firstWord)
    {
        f.send = SendKind::Dword;
        f.sendIndex = firstWord;
        return *this;
    }
    Row &effect(SideEffect e)
    {
        f.effect = e;
        return *this;
    }
    // Must follow the control setter, because control_ resets repeatsOnFocusOut. Called before it,
    // this setter would have no effect.
    Row &noRepeatOnLeave()
    {
        f.repeatsOnFocusOut = false;
        return *this;
    }
    // Like noRepeatOnLeave, this must come after the control setter, which resets
    // runsOnCodeChange.
    Row &writesOnCodeChange()
    {
        f.runsOnCodeChange = true;
        return *this;
    }
    Row &stepButtons(const char *down, const char *up)
    {
        f.stepDown = down;
        f.stepUp = up;
        return *this;
    }
    Row &fromSoftware(int revision)
    {
        f.minSoftwareRevision = revision;
        return *this;
    }
    // notShown and neverShown set two separate flags; ValvetronicOffA sets both.
    Row &notShown()
    {
        f.shownFromImage = false;
        return *this;
    }
    Row &label(const char *captionLabel)
    {
        f.captionLabel = captionLabel;
        return *this;
    }
    Row &caption(const char *english)
    {
        f.caption = english;
        return *this;
    }
    Row &namedBy(const char *headerLabel)
    {
        f.nameLabel = headerLabel;
        return *this;
    }
    Row &named(const char *english)
    {
        f.changeName = english;
        return *this;
    }
    Row &unit(const char *unit, const char *unitLabel = nullptr)
    {
        f.unit = unit;
        f.unitLabel = unitLabel;
        return *this;
    }
    Row &percentIn(const char *edit, int full)
    {
        f.percentEdit = edit;
        f.percentFull = full;
        return *this;
    }
    Row &neverShown()
    {
        f.neverShown = true;
        return *this;
    }
    // Ties the control's visibility to another field's combo item. PowrotZminRpmTime is shown
    // while PowrotZminRpm is at item 1, and RpmSignalV while RpmSignal is at item 1 ("0-14V").
    Row &shownWhile(const char *field, int item)
    {
        f.shownWhile = field;
        f.shownWhileItem = item;
        return *this;
    }
    // Returns a copy of the collected definition, so each braced Row in buildTable becomes an
    // independent FieldDef.
    operator FieldDef() const { return f; }

private:
    // Besides the control and its range, this sets the per-kind defaults. Spin edits and combo
    // boxes repeat their write on focus loss, and only check boxes run on a code change. Any
    // earlier setting of either flag is overwritten.
    Row &control_(const char *control, ControlKind kind, double min, double max, double step)
    {
        f.control = control;
        f.controlKind = kind;
        f.repeatsOnFocusOut = kind == ControlKind::SpinEdit || kind == ControlKind::ComboBox;
        f.runsOnCodeChange = kind == ControlKind::CheckBox;
        f.min = min;
        f.max = max;
        f.step = step;
        return *this;
    }
    FieldDef f;
};

using W = FieldWidth;

std::vector<FieldDef> buildTable()
{
    // One item list shared by the TGsensor and TRsensor combo boxes.
    const QStringList sensorItems { "2k", "2k2", "2k7", "3k3", "4k7", "5k", "6k8", "10k" };
    // Shared by the GazAutoOn and PowrotZminRpm combo boxes, where item 1 is "ON".
    const QStringList offOn { "OFF", "ON" };
    // Several rows may share one image byte or one write word; the bit fields at 540 and 541, for
    // example, both send word 270. Several rows may also share one control: CheckBoxValvetronic
    // owns three rows and ComboBoxHeatMode owns two. fieldOfControl returns the first of these in
    // table order, so moving a row changes which definition a control resolves to.
    std::vector<FieldDef> t {
        Row("ImageMarker", 0, W::Word).wordWrite(0),
        Row("ServiceDue", 8, W::Dword).dwordWrite(4),
        Row("SavedPetrolWorkTime", 12, W::Dword).dwordWrite(6),
        Row("SavedGasWorkTime", 16, W::Dword).dwordWrite(8),
        Row("TempSw", 23, W::Byte)
            .sign()
            .linear(1, 15)
            .blank(15, "")
            .combo("ComboBoxTempSw", numbers(15, 70))
            .byteWrite(23)
            .label("Label26")
            .unit("\u00b0C"),
        Row("AdvTempHeat", 25, W::Byte)
            .sign()
            .scaled(1, 1)
            .spin("AbNumSpinAdvTempHeat", 0, 90, 1)
            .byteWrite(25)
            .label("LabelRedTemp")
            .unit("\u00b0C"),
        Row("RpmSet", 125, W::Byte)
            .combo("ComboBoxRpmSet",
                { "1 coil", "DIS", "3 cylinders", "4 cylinders", "5 cylinders", "6 cylinders", "8 cylinders" })
            .byteWrite(125)
            .effect(SideEffect::EngineType)
            .label("LabelCoil"),
        Row("TGsensor", 126, W::Byte).combo("ComboBoxTGsensor", sensorItems).byteWrite(126).label("LabelTGSEnsor"),
        Row("TRsensor", 127, W::Byte).combo("ComboBoxTRsensor", sensorItems).byteWrite(127).label("LabelTRsensor"),
        Row("PresSensor", 128, W::Byte)
            .combo("ComboBoxPresSensor",
                { "BOSCH 3.5 BAR", "BOSCH 4.0 BAR", "BOSCH 6.0 BAR", "FreeSCALE 4.0 BAR", "FreeSCALE 5.0 BAR",
                    "FreeSCALE 7.0 BAR" })
            .byteWrite(128)
            .label("LabelPresSensTyp"),
        Row("MAPSensType", 129, W::Byte)
            .combo("ComboBoxMAPSensType",
                { "BOSCH 2.5 BAR", "Freescale 1.15 Bar", "Freescale 1.3 Bar", "Freescale 2.0 Bar", "Freescale 2.5 Bar",
                    "Freescale 3.0 Bar", "Freescale 4.0 Bar" })
            .byteWrite(129)
            .label("LabelMapType"),
        Row("LevSensor", 130, W::Byte)
            .combo("ComboBoxLevSensor", { "...", "0-90", "90-0", "0-20k", "20k-0", "Hall 0-5V", "Hall 5-0V" })
            .namedBy("LabelPar3")
            .byteWrite(130)
            .effect(SideEffect::LevelPreset),
        Row("InjTyp", 131, W::Byte)
            .combo("ComboBoxInjTyp",
                { "...", "H2000 black", "H2000 red", "H2000 green", "H2100 red", "H2100 green", "OMVL", "MAGIC JET",
                    "VALTEK T34", "RAIL/VALTEK T30 3ohm", "RAIL/VALTEK T30 2ohm", "RAIL/VALTEK T30 1ohm",
                    "RAIL HORIZON 2 ohm", "RAIL HORIZON 2.8 ohm", "AEB I-PLUS", "MATRIX", "KEIHIN", "TARTARINI EVO" })
            .byteWrite(131)
            .effect(SideEffect::InjectorPreset)
            .namedBy("LabelPar2"),
        Row("InjNum", 133, W::Byte)
            .combo("ComboBoxInjNum", QStringList { "..." } + numbers(1, 8))
            .byteWrite(133)
            .label("LabelCylinders"),
        Row("LambdaTyp", 139, W::Byte)
            .combo("ComboBoxLambdaTyp", { "n/c", "0-1V", "0-5V", "0.8-1.6V" })
            .byteWrite(139)
            .effect(SideEffect::LambdaBars)
            .label("LabelLambdaTyp"),
        Row("BeepTime", 145, W::Byte)
            .linear(3, 0, 3)
            .track("TrackBarBeepTime", 1, 10)
            .byteWrite(145)
            .writesOnCodeChange()
            .label("Label39")
            .percentIn("EditBeepTime", 30),
        Row("SwitchBright", 146, W::Byte)
            .linear(25, 5, 50)
            .track("TrackBarSwitchBright", 2, 10)
            .byteWrite(146)
            .writesOnCodeChange()
            .label("LabelSwitchBright")
            .percentIn("EditSwitchBright", 255),
        Row("SwitchBrightStep", 147, W::Byte).derivedFrom("SwitchBright", 50).byteWrite(147),
        Row("ExtRelay", 150, W::Byte)
            .combo("ComboBoxExtRelay",
                { "Allways OFF", "ON when GASOLINE MODE", "ON when AUTO MODE", "ON when RpmMin (PROPANE MODE)",
                    "ON when RpmMax (PROPANE MODE)", "ON when 1 Emulator ON (PROPANE MODE)",
                    "ON when 2 Emulator ON (PROPANE MODE)", "ON when 3 Emulator ON (PROPANE MODE)",
                    "ON when 4 Emulator ON (PROPANE MODE)", "ON when 5 Emulator ON (PROPANE MODE)",
                    "ON when 6 Emulator ON (PROPANE MODE)", "ON when 7 Emulator ON (PROPANE MODE)",
                    "ON when 8 Emulator ON (PROPANE MODE)", "Allways ON", "ON when PROPANE MODE and Warnings == 0" })
            .byteWrite(150)
            .noRepeatOnLeave()
            .caption("relay:"),
        Row("BeepsWhenEmpty", 158, W::Byte)
            .combo("ComboBoxBeepsWhenEmpty", numbers(0, 15))
            .byteWrite(158)
            .label("Label62"),
        Row("OffsetGlowny", 314, W::Word)
            .sign()
            .ticks(1)
            .spin("AbNumSpinOffsetGlowny", -2, 4, 0.05)
            .wordWrite(157)
            .caption("Idle correction:"),
        // float(stored) x 0.1: every 16-bit value is exact as a float.
        Row("OnDelay", 336, W::Word)
            .scaled(10.0001L, 0.1L)
            .spin("AbNumSpinOnDelay", 0, 60, 0.1)
            .wordWrite(168)
            .label("Label28")
            .unit("s"),
        Row("WzbogacenieGlowne", 340, W::Word)
            .linear(10, 1000)
            .spin("AbNumSpinWzbogacenieGlowne", -25, 50, 1)
            .wordWrite(170)
            .caption("Main enrichment:"),
        Row("MinInj", 342, W::Word).ticks(0).spin("AbNumSpinMinInj", 0, 5, 0.05).wordWrite(171).label("LabelMinIjj"),
        Row("Hold", 344, W::Word)
            .codec(Codec::Hold)
            .spin("AbNumSpinHold", 15, 60, 1)
            .wordWrite(172)
            .label("LabelHold")
            .unit("%"),
        Row("Peak", 346, W::Word).ticks(0).spin("AbNumSpinPeak", 2, 5, 0.05).wordWrite(173).label("LabelPeak"),
        Row("ExtraInj", 350, W::Word)
            .linear(10, 0)
            .track("TrackBarExtraInj", 0, 50)
            .wordWrite(175)
            .stepButtons("ButtonExtraInMinus", "ButtonExtraInPlus")
            .label("Label13"),
        Row("CisnieniePracy", 356, W::Word)
            .scaled(1000, 0.001L)
            .spin("AbNumSpinCisnieniePracy", 0.3, 2.45, 0.05)
            .wordWrite(178)
            .caption("Work pressure:"),
        Row("RpmSw", 362, W::Word)
            .codec(Codec::RpmSwItem)
            .combo("ComboBoxRpmSw", numbers(500, 2000, 100))
            .wordWrite(181)
            .effect(SideEffect::SwitchSpeed)
            .label("Label25")
            .unit("rpm"),
        Row("MaxRpm", 364, W::Word)
            .offRpm(1909, 1900, "MaxRpmOn")
            .combo("ComboBoxMaxRpm", offPlus(2000, 8000))
            .wordWrite(182)
            .effect(SideEffect::OffSpeed)
            .label("Label33")
            .unit("rpm"),
        Row("MinRpm", 366, W::Word)
            .offRpm(309, 300, "MinRpmOn")
            .combo("ComboBoxMinRpm", offPlus(400, 2000))
            .wordWrite(183)
            .effect(SideEffect::OffSpeed)
            .label("Label35")
            .unit("rpm"),
        Row("OffPres", 368, W::Word)
            .scaled(1000, 0.001L)
            .spin("AbNumSpinOffPres", 0.05, 2, 0.05)
            .wordWrite(184)
            .label("Label32")
            .unit("bar"),
        Row("OffDelay", 370, W::Word)
            .scaled(100, 0.01L)
            .spin("AbNumSpinOffDelay", 0, 3, 0.05)
            .wordWrite(185)
            .label("Label34")
            .unit("s"),
        Row("LevelE", 374, W::Word)
            .scaled(819.2L, 0.00122L)
            .spin("AbNumSpinE", 0, 5, 0.05)
            .wordWrite(187)
            .caption("E")
            .unit("V"),
        Row("Level14", 376, W::Word)
            .scaled(819.2L, 0.00122L)
            .spin("AbNumSpin14", 0, 5, 0.05)
            .wordWrite(188)
            .caption("1/4")
            .unit("V"),
        Row("Level24", 378, W::Word)
            .scaled(819.2L, 0.00122L)
            .spin("AbNumSpin24", 0, 5, 0.05)
            .wordWrite(189)
            .caption("2/4")
            .unit("V"),
        Row("Level34", 380, W::Word)
            .scaled(819.2L, 0.00122L)
            .spin("AbNumSpin34", 0, 5, 0.05)
            .wordWrite(190)
            .caption("3/4")
            .unit("V"),
        Row("RezRef", 382, W::Word)
            .scaled(1, 1)
            .spin("AbNumSpinRezRef", 1, 120, 1)
            .wordWrite(191)
            .label("LabelRefTime"),
        Row("CylinderTime", 392, W::Word)
            .scaled(100.001L, 0.01L)
            .spin("AbNumSpinCylinderTime", 0, 10, 0.05)
            .wordWrite(196)
            .label("Label31"),
        Row("AdvHeatT", 394, W::Word)
            .linear(10, 0)
            .spin("AbNumSpinAdvHeatT", 0, 2000, 1)
            .wordWrite(197)
            .label("LabelHeatTime"),
        Row("AdvHeatLow", 396, W::Word)
            .ticks(0)
            .spin("AbNumSpinAdvHeatLow", 0.1, 4, 0.05)
            .wordWrite(198)
            .label("Label78"),
        Row("MazdaMaxInj", 402, W::Word)
            .ticks(1)
            .spin("AbNumSpinMazdaMaxInj", 10, 20, 0.05)
            .wordWrite(201)
            .effect(SideEffect::MazdaInjTime)
            .label("LabelMazdaMaxInj"),
        Row("FilterStep", 404, W::Word)
            .ticks(0)
            .spin("AbNumSpinFilterStep", 0.5, 10, 0.05)
            .wordWrite(202)
            .label("Label60"),
        Row("MazdaMinRpm", 406, W::Word)
            .period()
            .spin("AbNumSpinMinRpm", 500, 2500, 100)
            .wordWrite(203)
            .effect(SideEffect::MazdaMinRpm)
            .label("LabelMazdaMinRpm"),
        Row("MazdaMinInj", 408, W::Word)
            .ticks(1)
            .spin("AbNumSpinMazdaMinInj", 1.9, 5, 0.05)
            .wordWrite(204)
            .effect(SideEffect::MazdaInjTime)
            .label("LabelMazdaMinInj"),
        Row("ObdHoldValue", 432, W::Byte).combo("ComboBoxOBDholdValue", obdHoldItems()).byteWrite(432).caption("HOLD:"),
        Row("CylinderTimeQuarter", 442, W::Word).derivedFrom("CylinderTime", 4).wordWrite(221),
        Row("DiagOffsetIn1", 444, W::Word)
            .sign()
            .ticks(1)
            .spin("AbNumSpinDiagOffsetIn1", -2, 4, 0.05)
            .wordWrite(222)
            .named("injector 1 offset"),
        Row("DiagOffsetIn2", 446, W::Word)
            .sign()
            .ticks(1)
            .spin("AbNumSpinDiagOffsetIn2", -2, 4, 0.05)
            .wordWrite(223)
            .named("injector 2 offset"),
        Row("DiagOffsetIn3", 448, W::Word)
            .sign()
            .ticks(1)
            .spin("AbNumSpinDiagOffsetIn3", -2, 4, 0.05)
            .wordWrite(224)
            .named("injector 3 offset"),
        Row("DiagOffsetIn4", 450, W::Word)
            .sign()
            .ticks(1)
            .spin("AbNumSpinDiagOffsetIn4", -2, 4, 0.05)
            .wordWrite(225)
            .named("injector 4 offset"),
        Row("DiagOffsetIn5", 452, W::Word)
            .sign()
            .ticks(1)
            .spin("AbNumSpinDiagOffsetIn5", -2, 4, 0.05)
            .wordWrite(226)
            .named("injector 5 offset"),
        Row("DiagOffsetIn6", 454, W::Word)
            .sign()
            .ticks(1)
            .spin("AbNumSpinDiagOffsetIn6", -2, 4, 0.05)
            .wordWrite(227)
            .named("injector 6 offset"),
        Row("DiagOffsetIn7", 456, W::Word)
            .sign()
            .ticks(1)
            .spin("AbNumSpinDiagOffsetIn7", -2, 4, 0.05)
            .wordWrite(228)
            .named("injector 7 offset"),
        Row("DiagOffsetIn8", 458, W::Word)
            .sign()
            .ticks(1)
            .spin("AbNumSpinDiagOffsetIn8", -2, 4, 0.05)
            .wordWrite(229)
            .named("injector 8 offset"),
        Row("PowrotZminRpmTime", 472, W::Word)
            .linear(10, 0)
            .blank(1, "")
            .combo("ComboBoxPowrotZminRpmTime", numbers(0, 30))
            .wordWrite(236)
            .label("LabelCzasPowrotuG")
            .caption("time:")
            .unit("s", "LabelCzasPowrotuG2")
            .shownWhile("PowrotZminRpm", 1),
        Row("SignalChangeWord", 474, W::Word).wordWrite(237),
        Row("ErrorsBeep", 476, W::Word).combo("ComboBoxErrorsBeep", numbers(0, 15)).wordWrite(238).label("Label8"),

        Row("WskaznikZasilany", 540, W::Bits).bits(2).check("CheckBoxWskaznikZasilany").wordWrite(270),
        Row("LevelSensorPositive", 540, W::Bits).bits(4).inverted().check("CheckBoxLevelSensorNegativ").wordWrite(270),
        Row("InjHeat", 540, W::Bits).bits(5).toggle("AbToggleSwitchInjHeat").wordWrite(270).namedBy("LabelInjHeat"),
        Row("MaxRpmOn", 540, W::Bits).bits(6).wordWrite(270), // kept in step by ComboBoxMaxRpm
        Row("Obd", 541, W::Bits)
            .bits(0)
            .combo("ComboBoxObd", { "DISABLE", "ENABLE" })
            .wordWrite(270)
            .caption("OBD/CAN:"),
        Row("MinRpmOn", 541, W::Bits).bits(2).wordWrite(270), // kept in step by ComboBoxMinRpm
        Row("ValvetronicOffA", 541, W::Bits)
            .bits(3)
            .inverted()
            .codec(Codec::Valvetronic)
            .check("CheckBoxValvetronic")
            .wordWrite(270)
            .notShown()
            .caption("valvetronic")
            .neverShown(),
        Row("GazAutoOn", 541, W::Bits)
            .bits(4)
            .combo("ComboBoxGazAutoOn", offOn)
            .wordWrite(270)
            .noRepeatOnLeave()
            .caption("return to propane after error:"),
        Row("SilentMode", 542, W::Bits).bits(4).check("CheckBoxSilentMode").wordWrite(271).effect(SideEffect::Silence),
        Row("TempCorRed", 543, W::Bits)
            .bits(1)
            .toggle("AbToggleSwitchTempCorRed")
            .wordWrite(271)
            .namedBy("LabelTempCorRed"),
        Row("TempCorProp", 543, W::Bits)
            .bits(2)
            .toggle("AbToggleSwitchTempCorProp")
            .wordWrite(271)
            .namedBy("LabelTempCorPropan"),
        Row("Turbo", 543, W::Bits)
            .bits(5)
            .combo("ComboBoxTurbo", { "no turbo", "turbo" })
            .wordWrite(271)
            .label("LabelTurbo"),
        Row("ValvetronicOffB", 543, W::Bits)
            .bits(7)
            .inverted()
            .codec(Codec::Valvetronic)
            .check("CheckBoxValvetronic")
            .wordWrite(271),
        Row("BlowPressure", 544, W::Bits)
            .bits(0)
            .combo("ComboBoxBlowPressure", { "NO BlowPressure", "BLOW High Pressure" })
            .wordWrite(272)
            .named("blow pressure")
            .fromSoftware(3),
        Row("Adv7", 544, W::Bits).bits(3).toggle("AbToggleSwitchAdv7").wordWrite(272).namedBy("LabelAdv7"),
        Row("GazStart", 544, W::Bits).bits(5).check("CheckBoxGazStart").wordWrite(272).effect(SideEffect::PropaneStart),
        Row("RpmSignal", 545, W::Bits)
            .bits(0, 2)
            .combo("ComboBoxRpmSignal", { "12V", "0-14V", "INJ" })
            .wordWrite(272)
            .effect(SideEffect::SignalSource)
            .label("LabelRpmSig"),
        Row("HeatLow1", 545, W::Bits)
            .bits(3)
            .codec(Codec::HeatMode)
            .combo("ComboBoxHeatMode", { "NORMAL", "NORMAL+LOW1", "NORMAL+LOW2", "NORMAL+LOW1+LOW2" })
            .wordWrite(272)
            .effect(SideEffect::HeatMode)
            .label("Label7"),
        Row("BeepWhenGazOn", 548, W::Bits).bits(0).check("CheckBoxBeepWhenGazOn").wordWrite(274),
        Row("BeepWhenSwClick", 548, W::Bits).bits(1).check("CheckBoxBeepWhenSwClick").wordWrite(274),
        Row("BeepWhenError", 548, W::Bits).bits(2).check("CheckBoxBeepWhenError").wordWrite(274),
        Row("PowrotZminRpm", 548, W::Bits)
            .bits(5)
            .combo("ComboBoxPowrotZminRpm", offOn)
            .wordWrite(274)
            .effect(SideEffect::ReturnTime)
            .label("Label65"),
        Row("FastCutOff", 548, W::Bits)
            .bits(7)
            .combo("ComboBoxFastCutOff", { "CUTOFF FAST", "CUTOFF NORMAL" })
            .wordWrite(274)
            .named("cut-off")
            .notShown(),
        Row("AccRich", 549, W::Bits)
            .bits(0)
            .combo("ComboBoxAccRich", { "accelerate enrichment OFF", "accelerate enrichment ON" })
            .wordWrite(274)
            .named("accelerate enrichment on/off")
            .effect(SideEffect::AccelStart),
        Row("ObdCorr", 549, W::Bits)
            .bits(1, 2)
            .combo("ComboBoxObdCorr", { "DISABLE", "ENABLE LT+ST", "ENABLE ST", "ENABLE LT" })
            .wordWrite(274)
            .caption("OBD LPG/CNG CORRECTION:"),

        // Eight corrections in units of 10 ticks (selector 1).
        Row("ValvetronicTable", 570, W::ByteTable)
            .length(8)
            .sign()
            .codec(Codec::Valvetronic)
            .check("CheckBoxValvetronic")
            .byteWrite(570),
        Row("HeatLow2Rpm", 716, W::Word)
            .codec(Codec::HeatMode)
            .combo("ComboBoxHeatMode", { "NORMAL", "NORMAL+LOW1", "NORMAL+LOW2", "NORMAL+LOW1+LOW2" })
            .wordWrite(358),
        Row("AdvHeatNornal", 718, W::Word)
            .ticks(0)
            .spin("AbNumSpinAdvHeatNornal", 0.1, 4, 0.05)
            .wordWrite(359)
            .label("LabelHeatPulse"),
        Row("DifPenEm28", 724, W::Word)
            .linear(100, 1500)
            .blank(1500, " ")
            .combo("ComboBoxDifPenEm28", tenths(15, 30))
            .wordWrite(362)
            .noRepeatOnLeave()
            .label("LabelDifPEnEm"),
        // volt x 0.3125 x 819.2, that is volt x 256; shown stored x 3.2 x 0.001220703125
        Row("RpmSignalV", 726, W::Word)
            .scaled(0.3125L, 3.2L, 819.2L, 0.001220703125L)
            .spin("AbNumSpinRpmSignalV", 0.10001, 13, 0.1)
            .wordWrite(363)
            .effect(SideEffect::SignalLevel)
            .label("LabelRpmSignalV")
            .shownWhile("RpmSignal", 1),
        Row("AccelEnrich", 728, W::Word)
            .linear(10, 0)
            .track("TrackBarAccelEnrich", 10, 250)
            .wordWrite(364)
            .stepButtons("ButtonAccelMinus", "ButtonAccelPlus")
            .caption("accelerate enrichment:"),
    };
    // A spin edit of a time or a speed says its unit by its encoding.
    for (FieldDef &f : t) {
        // Only a spin edit that has no unit gets one here: Ticks gives "ms" (MinInj, Peak) and
        // Period gives "rpm" (MazdaMinRpm). A unit set with unit(), such as Hold's "%", is kept,
        // and a spin edit with any other encoding and no unit stays without one.
        if (f.controlKind == ControlKind::SpinEdit && !f.unit) {
            if (f.encoding == Encoding::Ticks)
                f.unit = "ms";
            else if (f.encoding == Encoding::Period)
                f.unit = "rpm";
        }
    }
    return t;
}

} // namespace

// The table is built on the first call; the initialisation of a function-local static is
// thread-safe in C++11 and later. Later calls return the same unchanged vector.
const std::vector<FieldDef> &fieldTable()
{
    static const std::vector<FieldDef> table = buildTable();
    return table;
}

// A linear search with an exact, case-sensitive comparison of names. It returns the first match,
// or nullptr when no row has that name.
const FieldDef *findField(const QString &name)
{
    for (const FieldDef &f : fieldTable())
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

const FieldDef *fieldOfControl(const char *control)
{
    // A null or empty control name returns nullptr before any row is compared.
    if (!control || !*control)
        return nullptr;
    for (const FieldDef &f : fieldTable()) {
        // Returns the first row in table order whose control matches, so CheckBoxValvetronic gives
        // ValvetronicOffA and ComboBoxHeatMode gives HeatLow1.
        if (std::strcmp(f.control, control) == 0)
            return &f;
    }
    return nullptr;
}

} // namespace kelvane
