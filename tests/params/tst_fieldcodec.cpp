// Decoding fields into what their controls show, and encoding control values back.
#include "Conversions.h"
#include "FieldCodec.h"
#include "ImageJson.h" // shownToJson

#include <QtTest>

#include <cmath>
#include <functional>

using namespace kelvane;
using Setup = std::function<void(ParameterImage &)>;
using Writes = QList<int>; // byte writes as offsets, word writes as 1000 + index
Q_DECLARE_METATYPE(Setup)

namespace {
// Shared context built from the time bases for baud index 0; the data-driven decode and encode
// rows all use it, while the round-trip test also tries index 1.
const DecodeContext At57600 { timeBasesFor(0) };

// Four cylinders on the 12V signal: 3456 ticks read 2000 rpm, 4608 read 1500, 3545 read 1950.
void fourCylinders(ParameterImage &img)
{
    // RpmSet 3 is the engine type the tick-to-rpm figures in the rows assume; the round-trip test
    // below tries types 0 to 6 instead.
    img.setByte(img::RpmSet, 3);
}

// Applies fourCylinders before the poke, so a poke at img::RpmSet would replace the type 3 it
// sets.
Setup pokeByte(int offset, int v)
{
    // Captures offset and v by value, because the returned Setup is stored in the QTest table and
    // runs after this function has returned.
    return [=](ParameterImage &img) {
        fourCylinders(img);
        img.setByte(offset, static_cast<std::uint8_t>(v));
    };
}
// The value is cast to 16 bits, so negative values such as -23 are stored as their two's
// complement word; rows marked INJ pass signal 2.
Setup pokeWord(int offset, int v, unsigned signal = 0)
{
    // Sets the type first and then the signal source, so speed fields decode with both in place
    // before the word is read.
    return [=](ParameterImage &img) {
        fourCylinders(img);
        img.setBits(img::RpmSignal, 0, 2, signal);
        img.setWord(offset, static_cast<std::uint16_t>(v));
    };
}
// Does not call fourCylinders, so RpmSet keeps its default; the word at byte offset 716 is word
// index 358, the word358 column of the heat-mode test.
Setup heatMode(bool low1, int word358)
{
    return [=](ParameterImage &img) {
        img.setBit(545, 3, low1);
        img.setWord(716, static_cast<std::uint16_t>(word358));
    };
}

// The speed items store the low 16 bits of the period; a period past 65535 (a low speed read
// through the injector signal) wraps and reads back as another speed.
bool periodOverflows(const FieldDef &f, int item, std::uint8_t type, unsigned signal, const DecodeContext &ctx)
{
    // Turns a speed item into the rpm it encodes: RpmSwItem item 0 is 505 rpm and item 15 is 2005;
    // an OffRpmItem item 0 means off and is left at 0.
    std::uint32_t rpm = 0;
    if (f.codec == Codec::RpmSwItem)
        rpm = static_cast<std::uint32_t>(item * 100 + 505);
    else if (f.codec == Codec::OffRpmItem && item > 0)
        rpm = static_cast<std::uint32_t>(item * 100 + f.storeRpm);
    // An rpm of 0 has no period to check; otherwise the period is too long when its tick count
    // needs more than 16 bits.
    return rpm != 0 && RpmToTicks(rpm, type, signal, ctx.timeBases) > 65535;
}

// Flattens encoder writes into the Writes form so QCOMPARE checks both which writes happen and
// their order; a word's index is half its byte offset, so the word at 340 shows as 1170.
Writes asList(const ImageWrites &w)
{
    Writes out;
    for (const ImageWrite &x : w)
        out << (x.kind == ImageWrite::Kind::Byte ? x.index : 1000 + x.index);
    return out;
}
} // namespace

// Each *_data slot fills the table that QTest feeds, row by row, into the slot of the same name.
class TstFieldCodec : public QObject {
    Q_OBJECT

private slots:
    // shown: the JSON value of `kelvane-cli show` (null = no selection or empty text);
    // text: the combo box's text where it matters.
    void decode_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QJsonValue>("shown");
        QTest::addColumn<QString>("text");
        // A default QString is null, and decode skips the text check for null text; the "" in
        // other rows is an empty but non-null string and is compared.
        const QString any;

        // TempSw items run from 15 (item 0) to 70 (item 55), so stored bytes below 15, negative
        // ones like 0xFB and those past 70 give no selection and an empty text.
        QTest::newRow("TempSw 10 is empty") << "TempSw" << pokeByte(23, 10) << QJsonValue() << "";
        QTest::newRow("TempSw -5 is empty") << "TempSw" << pokeByte(23, 0xFB) << QJsonValue() << "";
        QTest::newRow("TempSw 15") << "TempSw" << pokeByte(23, 15) << QJsonValue(0) << "15";
        QTest::newRow("TempSw 70 is the last item") << "TempSw" << pokeByte(23, 70) << QJsonValue(55) << "70";
        QTest::newRow("TempSw 71 has no item") << "TempSw" << pokeByte(23, 71) << QJsonValue() << "";

        // Reads as (raw - 1000) / 10, truncated toward zero: (1045 - 1000) / 10 = 4.5 shows 4, 995
        // gives -0.5 and shows 0, 985 shows -1.
        QTest::newRow("Wzbogacenie 1045") << "WzbogacenieGlowne" << pokeWord(340, 1045) << QJsonValue(4) << any;
        QTest::newRow("Wzbogacenie 995 divides toward zero")
            << "WzbogacenieGlowne" << pokeWord(340, 995) << QJsonValue(0) << any;
        QTest::newRow("Wzbogacenie 985") << "WzbogacenieGlowne" << pokeWord(340, 985) << QJsonValue(-1) << any;
        // Raw 0 would give -100, which the control's range stops at -25.
        QTest::newRow("Wzbogacenie 0 stops at -25")
            << "WzbogacenieGlowne" << pokeWord(340, 0) << QJsonValue(-25) << any;
        // Hold reads larger numbers from smaller raw values; raw 0 lands above the range and shows
        // its end, 60.
        QTest::newRow("Hold 18 reads 38") << "Hold" << pokeWord(344, 18) << QJsonValue(38) << any;
        QTest::newRow("Hold 0 stops at 60") << "Hold" << pokeWord(344, 0) << QJsonValue(60) << any;
        // 98 x 0.00122 = 0.11956 V; a full word 65535 on Level34 would be far above 5 V and shows
        // the top of the range.
        QTest::newRow("LevelE 98") << "LevelE" << pokeWord(374, 98) << QJsonValue(0.11956) << any;
        QTest::newRow("Level34 65535 stops at 5 V") << "Level34" << pokeWord(380, 65535) << QJsonValue(5) << any;
        // The raw value is divided by a fixed factor: OnDelay by 10 (600 to 60), CylinderTime by
        // 100, CisnieniePracy by 1000 and RpmSignalV by 256.
        QTest::newRow("OnDelay 600") << "OnDelay" << pokeWord(336, 600) << QJsonValue(60) << any;
        QTest::newRow("CylinderTime 250") << "CylinderTime" << pokeWord(392, 250) << QJsonValue(2.5) << any;
        QTest::newRow("CisnieniePracy 1200") << "CisnieniePracy" << pokeWord(356, 1200) << QJsonValue(1.2) << any;
        QTest::newRow("RpmSignalV 256 is 1 V") << "RpmSignalV" << pokeWord(726, 256) << QJsonValue(1) << any;
        // Raw 0 would read 0 V, below the control's minimum of 0.10001, which is shown instead.
        QTest::newRow("RpmSignalV 0 stops at the minimum")
            << "RpmSignalV" << pokeWord(726, 0) << QJsonValue(0.10001) << any;
        // 0xF6 read as a signed byte is -10, below the range, so the control shows 0.
        QTest::newRow("AdvTempHeat is signed") << "AdvTempHeat" << pokeByte(25, 0xF6) << QJsonValue(0) << any;
        // 125 / 10 truncates to 12 rather than rounding to 12.5 or 13.
        QTest::newRow("AdvHeatT 125 divides to 12 s") << "AdvHeatT" << pokeWord(394, 125) << QJsonValue(12) << any;
        // MinInj and both offsets read 0.0044 ms per tick: 227 gives 0.9988, and the signed word
        // -23 gives -0.1012.
        QTest::newRow("MinInj 227 ticks") << "MinInj" << pokeWord(342, 227) << QJsonValue(0.9988) << any;
        QTest::newRow("OffsetGlowny is signed") << "OffsetGlowny" << pokeWord(314, -23) << QJsonValue(-0.1012) << any;
        QTest::newRow("DiagOffsetIn8 is signed") << "DiagOffsetIn8" << pokeWord(458, -23) << QJsonValue(-0.1012) << any;
        // With four cylinders 3456 ticks read 2000 rpm; 100 ticks is a far higher speed and is
        // held at the range's end, 2500.
        QTest::newRow("MazdaMinRpm 2000") << "MazdaMinRpm" << pokeWord(406, 3456) << QJsonValue(2000) << any;
        QTest::newRow("MazdaMinRpm stops at 2500") << "MazdaMinRpm" << pokeWord(406, 100) << QJsonValue(2500) << any;

        // Zero is the off item whatever the signal source.
        QTest::newRow("MaxRpm 0 is off") << "MaxRpm" << pokeWord(364, 0) << QJsonValue(0) << "off";
        QTest::newRow("MaxRpm 0 is off INJ") << "MaxRpm" << pokeWord(364, 0, 2) << QJsonValue(0) << "off";
        // 4608 ticks read 1500 rpm, which MaxRpm has no item for; 3545 ticks read 1950 rpm and
        // land on item 0, whose text is "off".
        QTest::newRow("MaxRpm 1500 rpm has no item") << "MaxRpm" << pokeWord(364, 4608) << QJsonValue() << "";
        QTest::newRow("MaxRpm 1950 rpm reads item 0") << "MaxRpm" << pokeWord(364, 3545) << QJsonValue(0) << "off";
        QTest::newRow("MaxRpm 2000 rpm") << "MaxRpm" << pokeWord(364, 3456) << QJsonValue(1) << "2000";
        // Signal 2 (INJ) turns 27272 ticks into the same 2000 rpm that 3456 ticks give on signal
        // 0.
        QTest::newRow("MaxRpm same period INJ") << "MaxRpm" << pokeWord(364, 27272, 2) << QJsonValue(1) << "2000";
        QTest::newRow("MinRpm 0 is off") << "MinRpm" << pokeWord(366, 0) << QJsonValue(0) << "off";
        // MinRpm items differ from MaxRpm's: 2000 rpm is item 17 here, item 1 there.
        QTest::newRow("MinRpm 2000 rpm") << "MinRpm" << pokeWord(366, 3456) << QJsonValue(17) << "2000";
        // RpmSw items are 100 rpm apart from 500: item 10 is 1500 and item 15 is 2000; 65500 reads
        // as item 0, and so does 0, but only on signal 2.
        QTest::newRow("RpmSw 65500 is 500") << "RpmSw" << pokeWord(362, 65500) << QJsonValue(0) << "500";
        QTest::newRow("RpmSw 0 not INJ is 2000") << "RpmSw" << pokeWord(362, 0) << QJsonValue(15) << "2000";
        QTest::newRow("RpmSw 0 INJ is 500") << "RpmSw" << pokeWord(362, 0, 2) << QJsonValue(0) << "500";
        QTest::newRow("RpmSw 1500 rpm") << "RpmSw" << pokeWord(362, 4608) << QJsonValue(10) << "1500";
        // Values below 1500 give the blank entry, shown as a single space and null in JSON; 2500
        // is item 10 and 3100 is past the last item.
        QTest::newRow("DifPenEm28 0 is a blank") << "DifPenEm28" << pokeWord(724, 0) << QJsonValue() << " ";
        QTest::newRow("DifPenEm28 1499 is a blank") << "DifPenEm28" << pokeWord(724, 1499) << QJsonValue() << " ";
        QTest::newRow("DifPenEm28 2500") << "DifPenEm28" << pokeWord(724, 2500) << QJsonValue(10) << "2,5";
        QTest::newRow("DifPenEm28 3100 has no item") << "DifPenEm28" << pokeWord(724, 3100) << QJsonValue() << "";
        // Stored 0 shows empty text, stored 1 is item 0 and 300 is item 30, so stored values are
        // ten per item with 1 standing for 0.
        QTest::newRow("PowrotZminRpmTime 0 is empty") << "PowrotZminRpmTime" << pokeWord(472, 0) << QJsonValue() << "";
        QTest::newRow("PowrotZminRpmTime 1") << "PowrotZminRpmTime" << pokeWord(472, 1) << QJsonValue(0) << "0";
        QTest::newRow("PowrotZminRpmTime 300") << "PowrotZminRpmTime" << pokeWord(472, 300) << QJsonValue(30) << "30";
        // Values past each combo box's last item give no selection rather than a clamped item.
        QTest::newRow("ErrorsBeep 16 has no item") << "ErrorsBeep" << pokeWord(476, 16) << QJsonValue() << "";
        QTest::newRow("InjTyp 200 has no item") << "InjTyp" << pokeByte(131, 200) << QJsonValue() << "";
        QTest::newRow("RpmSignal 3 has no item") << "RpmSignal" << pokeByte(545, 3) << QJsonValue() << "";
        // Bits 1 and 2 of 0xFD read (0xFD >> 1) & 3 = 2, item 2; the other bits are ignored.
        QTest::newRow("ObdCorr bits 1-2") << "ObdCorr" << pokeByte(549, 0xFD) << QJsonValue(2) << "ENABLE ST";
        // Every byte value has its own item here: 128 is item 128, whose text is "128(0)".
        QTest::newRow("ObdHoldValue 128") << "ObdHoldValue" << pokeByte(432, 128) << QJsonValue(128) << "128(0)";
        // Bit 5 of byte 543 selects item 1.
        QTest::newRow("Turbo") << "Turbo" << pokeByte(543, 0x20) << QJsonValue(1) << "turbo";

        // Item = bit 3 of byte 545 (+1) plus 2 when the word at 716 holds a speed, that is neither
        // 0 nor 65500; both heat-mode fields read the same item.
        QTest::newRow("HeatMode clear 65500") << "HeatLow1" << heatMode(false, 65500) << QJsonValue(0) << "NORMAL";
        QTest::newRow("HeatMode set 65500") << "HeatLow2Rpm" << heatMode(true, 65500) << QJsonValue(1) << "NORMAL+LOW1";
        // 0 reads as "off" too: decoding never writes 65500 over it, so both must mean the same.
        QTest::newRow("HeatMode clear 0") << "HeatLow1" << heatMode(false, 0) << QJsonValue(0) << "NORMAL";
        QTest::newRow("HeatMode set 0") << "HeatLow2Rpm" << heatMode(true, 0) << QJsonValue(1) << "NORMAL+LOW1";
        // 3000 is a speed, so it adds 2 to item 0 and gives item 2.
        QTest::newRow("HeatMode clear 1200 rpm")
            << "HeatLow1" << heatMode(false, 3000) << QJsonValue(2) << "NORMAL+LOW2";

        // BeepTime shows raw / 3 within 1 to 10: 30 shows 10, 0 is held at 1 and 255 at 10.
        QTest::newRow("BeepTime 0 stops at 1") << "BeepTime" << pokeByte(145, 0) << QJsonValue(1) << any;
        QTest::newRow("BeepTime 30") << "BeepTime" << pokeByte(145, 30) << QJsonValue(10) << any;
        QTest::newRow("BeepTime 255 stops at 10") << "BeepTime" << pokeByte(145, 255) << QJsonValue(10) << any;
        // SwitchBright 130 shows 5; 3 is below the first step and is held at the minimum, 2.
        QTest::newRow("SwitchBright 130") << "SwitchBright" << pokeByte(146, 130) << QJsonValue(5) << any;
        QTest::newRow("SwitchBright 3 stops at 2") << "SwitchBright" << pokeByte(146, 3) << QJsonValue(2) << any;
        // 255 / 10 truncates to 25; AccelEnrich 0 is held at its minimum, 10.
        QTest::newRow("ExtraInj 255") << "ExtraInj" << pokeWord(350, 255) << QJsonValue(25) << any;
        QTest::newRow("AccelEnrich 0 stops at 10") << "AccelEnrich" << pokeWord(728, 0) << QJsonValue(10) << any;

        // Inverted flag: bit 4 of byte 540 set shows unticked, clear shows ticked.
        QTest::newRow("negative sensor shows the inverse")
            << "LevelSensorPositive" << pokeByte(540, 0x10) << QJsonValue(false) << any;
        QTest::newRow("negative sensor ticked")
            << "LevelSensorPositive" << pokeByte(540, 0xEF) << QJsonValue(true) << any;
        // Bit 3 of byte 541 clear shows on; InjHeat shows bit 5 of byte 540 as is and GazStart bit
        // 5 of byte 544.
        QTest::newRow("valvetronic on when its bit is clear")
            << "ValvetronicOffA" << pokeByte(541, 0xF7) << QJsonValue(true) << any;
        QTest::newRow("InjHeat") << "InjHeat" << pokeByte(540, 0x20) << QJsonValue(true) << any;
        QTest::newRow("GazStart off") << "GazStart" << pokeByte(544, 0xDF) << QJsonValue(false) << any;
        // A field with no control still decodes: bit 6 of byte 540 shows as a flag.
        QTest::newRow("MaxRpmOn without control") << "MaxRpmOn" << pokeByte(540, 0x40) << QJsonValue(true) << any;
        // A double word at byte offset 8; encode writes it back as words 4 and 5.
        QTest::newRow("ServiceDue") << "ServiceDue" << Setup([](ParameterImage &img) { img.setDword(8, 10200); })
                                    << QJsonValue(10200) << any;
        // 0xAAAA is shown as its plain number, 43690.
        QTest::newRow("ImageMarker") << "ImageMarker" << pokeWord(0, 0xAAAA) << QJsonValue(43690) << any;
    }
    void decode()
    {
        QFETCH(QString, field);
        QFETCH(Setup, setup);
        QFETCH(QJsonValue, shown);
        QFETCH(QString, text);
        const FieldDef *f = findField(field);
        // QVERIFY returns on failure, so an unknown name never reaches the dereference below.
        QVERIFY(f);
        ParameterImage img;
        setup(img);
        // Decoding reads only the image and the context; the fresh image holds just what the row's
        // setup wrote.
        const Shown s = decodeField(img, *f, At57600);
        const QJsonValue got = shownToJson(s);
        // Numbers may differ in the last bits after scaling, so doubles are compared within 1e-9
        // and printed to 17 digits on failure; other kinds, null included, must match exactly.
        if (shown.isDouble() && got.isDouble())
            QVERIFY2(std::fabs(got.toDouble() - shown.toDouble()) < 1e-9,
                qPrintable(QString::number(got.toDouble(), 'g', 17)));
        else
            QCOMPARE(got, shown);
        // Rows using `any` leave text null and skip this check.
        if (!text.isNull())
            QCOMPARE(s.text, text);
    }

    // The stored raw value after the encode, and the writes in order.
    void encode_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<Writes>("writes");
        // 4 % is stored as 1000 + 4 x 10 = 1040; 80 % is first held at the 50 % end, giving 1500.
        QTest::newRow("Wzbogacenie 4 %") << "WzbogacenieGlowne" << 4.0 << 1040LL << Writes { 1170 };
        QTest::newRow("Wzbogacenie -1 %") << "WzbogacenieGlowne" << -1.0 << 990LL << Writes { 1170 };
        QTest::newRow("Wzbogacenie stops at 50 %") << "WzbogacenieGlowne" << 80.0 << 1500LL << Writes { 1170 };
        // Encoding is not the decode reversed: 35 stores 18, which reads back as 38, and 60 stores
        // 11.
        QTest::newRow("Hold 35 %") << "Hold" << 35.0 << 18LL << Writes { 1172 };
        QTest::newRow("Hold 60 %") << "Hold" << 60.0 << 11LL << Writes { 1172 };
        // Volts times 819.2, truncated: 0.12 gives 98.3 and stores 98, 4.2 stores 3440, and 5 V
        // stores 4096 with no 12-bit cap.
        QTest::newRow("LevelE 0.12 V") << "LevelE" << 0.12 << 98LL << Writes { 1187 };
        QTest::newRow("Level34 5 V has no 4095 limit") << "Level34" << 5.0 << 4096LL << Writes { 1190 };
        QTest::newRow("Level24 4.2 V") << "Level24" << 4.2 << 3440LL << Writes { 1189 };
        QTest::newRow("CisnieniePracy 0.3 bar") << "CisnieniePracy" << 0.3 << 300LL << Writes { 1178 };
        QTest::newRow("CisnieniePracy 1.2 bar") << "CisnieniePracy" << 1.2 << 1200LL << Writes { 1178 };
        QTest::newRow("OffPres 0.15 bar") << "OffPres" << 0.15 << 150LL << Writes { 1184 };
        // Seconds to tenths (0.1 gives 10), while OnDelay's 0.3 gives 3 and RezRef's 7.9 truncates
        // to 7.
        QTest::newRow("OffDelay 0.1 s") << "OffDelay" << 0.1 << 10LL << Writes { 1185 };
        QTest::newRow("OnDelay 0.3 s") << "OnDelay" << 0.3 << 3LL << Writes { 1168 };
        QTest::newRow("RezRef 7.9 s") << "RezRef" << 7.9 << 7LL << Writes { 1191 };
        // A signed byte field: -5 is below the range and stored as 0.
        QTest::newRow("AdvTempHeat -5 stops at 0") << "AdvTempHeat" << -5.0 << 0LL << Writes { 25 };
        QTest::newRow("AdvHeatT 12 s") << "AdvHeatT" << 12.0 << 120LL << Writes { 1197 };
        QTest::newRow("RpmSignalV 1 V") << "RpmSignalV" << 1.0 << 256LL << Writes { 1363 };
        QTest::newRow("MinInj 1.0 ms") << "MinInj" << 1.0 << 227LL << Writes { 1171 };
        // -0.1 ms stores -22 ticks, while the -23 in the decode rows reads -0.1012, so the two
        // directions do not meet.
        QTest::newRow("OffsetGlowny -0.1 ms") << "OffsetGlowny" << -0.1 << -22LL << Writes { 1157 };
        QTest::newRow("DiagOffsetIn3 -0.1 ms") << "DiagOffsetIn3" << -0.1 << -22LL << Writes { 1224 };
        QTest::newRow("MazdaMinRpm 2000") << "MazdaMinRpm" << 2000.0 << 3456LL << Writes { 1203 };
        // Item 0 stores its value, 15; -1 (no selection) and 56 (one past item 55) are rejected
        // without any write.
        QTest::newRow("TempSw item 0") << "TempSw" << 0.0 << 15LL << Writes { 23 };
        QTest::newRow("TempSw no selection writes nothing") << "TempSw" << -1.0 << 0LL << Writes {};
        QTest::newRow("TempSw past the items writes nothing") << "TempSw" << 56.0 << 0LL << Writes {};
        QTest::newRow("InjTyp 7") << "InjTyp" << 7.0 << 7LL << Writes { 131 };
        QTest::newRow("DifPenEm28 2,5") << "DifPenEm28" << 10.0 << 2500LL << Writes { 1362 };
        QTest::newRow("PowrotZminRpmTime 30") << "PowrotZminRpmTime" << 30.0 << 300LL << Writes { 1236 };
        // Speed items go through a tick conversion with an offset rpm: item 0 of RpmSw converts
        // 505 rpm to 13824 ticks with four cylinders.
        QTest::newRow("RpmSw 500 converts 505") << "RpmSw" << 0.0 << 13824LL << Writes { 1181 };
        // Besides the speed word, the MaxRpm and MinRpm items also write word 270, bytes 540 and
        // 541, which hold their on bits.
        QTest::newRow("MaxRpm off") << "MaxRpm" << 0.0 << 0LL << Writes { 1182, 1270 };
        QTest::newRow("MaxRpm 2000 converts 2009") << "MaxRpm" << 1.0 << 3456LL << Writes { 1182, 1270 };
        QTest::newRow("MinRpm 400 converts 409") << "MinRpm" << 1.0 << 17281LL << Writes { 1183, 1270 };
        QTest::newRow("ObdHoldValue 200") << "ObdHoldValue" << 200.0 << 200LL << Writes { 432 };
        QTest::newRow("ObdCorr ENABLE ST") << "ObdCorr" << 2.0 << 2LL << Writes { 1274 };
        QTest::newRow("RpmSignal INJ") << "RpmSignal" << 2.0 << 2LL << Writes { 1272 };
        QTest::newRow("Turbo") << "Turbo" << 1.0 << 1LL << Writes { 1271 };
        // BeepTime stores three times the item, with 0 held at 1, so both rows store 3.
        QTest::newRow("BeepTime 1") << "BeepTime" << 1.0 << 3LL << Writes { 145 };
        QTest::newRow("BeepTime 0 stops at 1") << "BeepTime" << 0.0 << 3LL << Writes { 145 };
        // SwitchBright writes its step byte 147 right after its value byte 146.
        QTest::newRow("SwitchBright 2 with its step") << "SwitchBright" << 2.0 << 55LL << Writes { 146, 147 };
        QTest::newRow("AccelEnrich 250") << "AccelEnrich" << 300.0 << 2500LL << Writes { 1364 };
        // CylinderTime writes its word 392 and then word index 221, byte offset 442, which holds
        // the value shifted right by 2.
        QTest::newRow("CylinderTime with its quarter") << "CylinderTime" << 2.5 << 250LL << Writes { 1196, 1221 };
        // The inverted flag stores 0 when ticked.
        QTest::newRow("negative sensor ticked clears 540.4") << "LevelSensorPositive" << 1.0 << 0LL << Writes { 1270 };
        QTest::newRow("GazStart") << "GazStart" << 1.0 << 1LL << Writes { 1272 };
        QTest::newRow("ServiceDue") << "ServiceDue" << 10200.0 << 10200LL << Writes { 1004, 1005 };
        // NaN is rejected like a value out of the items, leaving the image untouched.
        QTest::newRow("not a number writes nothing") << "OffDelay" << std::nan("") << 0LL << Writes {};
    }
    void encode()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(qint64, stored);
        QFETCH(Writes, writes);
        const FieldDef *f = findField(field);
        QVERIFY(f);
        ParameterImage img;
        // The image is set to four cylinders before encoding, so speed items encode with the same
        // ticks as in the decode rows.
        fourCylinders(img);
        ParameterImage before = img;
        const ImageWrites w = encodeField(img, *f, value, At57600);
        QCOMPARE(asList(w), writes);
        // storedValue gives the raw value as the field keeps it, signed for the offset fields,
        // hence the int64 column.
        QCOMPARE(storedValue(img, *f), static_cast<std::int64_t>(stored));
        // When nothing is written, no byte may change either, so a rejected value must leave the
        // image as it was.
        if (writes.isEmpty())
            QVERIFY(img.bytes == before.bytes);
    }

    void encodeReadsBack()
    {
        // The image is fresh with no type set; none of the fields in this test is a speed.
        ParameterImage img;
        QCOMPARE(asList(encodeField(img, *findField("Hold"), 35, At57600)), Writes { 1172 });
        // 35 stores 18 and 18 reads 38, so a round trip can change the number shown.
        QCOMPARE(decodeField(img, *findField("Hold"), At57600).number, 38.0);
        encodeField(img, *findField("LevelE"), 0.12, At57600);
        QCOMPARE(decodeField(img, *findField("LevelE"), At57600).number, 0.11956);
        // 2.55 stores 255, and its second write keeps 255 >> 2 in the word at 442.
        encodeField(img, *findField("CylinderTime"), 2.55, At57600);
        QCOMPARE(img.word(392), std::uint16_t(255));
        QCOMPARE(img.word(442), std::uint16_t(63)); // 255 >> 2
        // 10 stores 255 in byte 146 and 5 in the step byte 147.
        encodeField(img, *findField("SwitchBright"), 10, At57600);
        QCOMPARE(img.byte(146), std::uint8_t(255));
        QCOMPARE(img.byte(147), std::uint8_t(5));
    }

    // A bit change touches only its bit; the word sent carries both bytes as they now are.
    void bitWritesKeepTheirNeighbours()
    {
        ParameterImage img;
        // Mixed bit patterns in bytes 540 to 543 show whether any neighbouring bit is disturbed.
        img.setByte(540, 0xA5);
        img.setByte(541, 0x41);
        img.setByte(542, 0x5A);
        img.setByte(543, 0x81);
        QCOMPARE(asList(encodeField(img, *findField("GazAutoOn"), 1, At57600)), Writes { 1270 });
        // Only bit 4 of byte 541 changes (0x41 to 0x51); byte 540 keeps 0xA5 and is sent with it
        // in word 270.
        QCOMPARE(img.wordAt(270), std::uint16_t(0x51A5));
        QCOMPARE(asList(encodeField(img, *findField("Turbo"), 1, At57600)), Writes { 1271 });
        QCOMPARE(img.byte(542), std::uint8_t(0x5A));
        // Only bit 5 of byte 543 is set (0x81 to 0xA1); byte 542 is kept.
        QCOMPARE(img.byte(543), std::uint8_t(0xA1));
        img.setByte(549, 0xFF);
        encodeField(img, *findField("ObdCorr"), 2, At57600);
        // Item 2 puts bits 1 and 2 at 0 and 1, so 0xFF turns into 0xFD and the other six bits stay
        // set.
        QCOMPARE(img.byte(549), std::uint8_t(0xFD));
        // A MaxRpm item other than off sets bit 6 of byte 540 and leaves the byte's other bits at
        // 0xA5.
        QCOMPARE(asList(encodeField(img, *findField("MaxRpm"), 5, At57600)), (Writes { 1182, 1270 }));
        QVERIFY(img.bit(540, 6));
        QCOMPARE(img.byte(540) & ~0x40, 0xA5 & ~0x40);
        // MinRpm item 0 is off and clears bit 2 of byte 541.
        encodeField(img, *findField("MinRpm"), 0, At57600);
        QVERIFY(!img.bit(541, 2));
    }

    void heatModeIsStoredInTwoPlaces_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("low1");
        QTest::addColumn<int>("word358");
        // Item bit 0 gives bit 3 of byte 545; item bit 1 gives the word at index 358, 0 for no low
        // pulse and the ticks of 1200 rpm otherwise.
        QTest::newRow("NORMAL") << 0 << false << 0;
        QTest::newRow("NORMAL+LOW1") << 1 << true << 0;
        QTest::newRow("NORMAL+LOW2") << 2 << false << 5760; // RpmToTicks(1200), four cylinders
        QTest::newRow("NORMAL+LOW1+LOW2") << 3 << true << 5760;
    }
    void heatModeIsStoredInTwoPlaces()
    {
        QFETCH(int, item);
        QFETCH(bool, low1);
        QFETCH(int, word358);
        // The two fields share one encoding, so both must store the same result for each item.
        for (const char *name : { "HeatLow1", "HeatLow2Rpm" }) {
            ParameterImage img;
            fourCylinders(img);
            // The start state holds 65500 and the inverted bit, so each row must change both
            // places.
            img.setWord(716, 65500);
            img.setBit(545, 3, !low1);
            // Writes word 272, bytes 544 and 545 with the bit, then word 358.
            QCOMPARE(asList(encodeField(img, *findField(name), item, At57600)), (Writes { 1272, 1358 }));
            QCOMPARE(img.bit(545, 3), low1);
            QCOMPARE(int(img.wordAt(358)), word358);
        }
    }

    void valvetronic()
    {
        // Word 271, then word 270, then the eight table words from 577 down to 570.
        const Writes expected { 1271, 1270, 577, 576, 575, 574, 573, 572, 571, 570 };
        for (const char *name : { "ValvetronicOffA", "ValvetronicOffB", "ValvetronicTable" }) {
            ParameterImage img;
            // Bit 3 of byte 541 clear and bit 7 of byte 543 clear before the encode.
            img.setByte(541, 0x01);
            img.setByte(543, 0x20);
            // Item 0 sets bit 3 of byte 541 (0x01 to 0x09) and bit 7 of byte 543 (0x20 to 0xA0),
            // and fills the table with eight values.
            QCOMPARE(asList(encodeField(img, *findField(name), 0, At57600)), expected);
            QCOMPARE(img.byte(541), std::uint8_t(0x09));
            QCOMPARE(img.byte(543), std::uint8_t(0xA0));
            // MsToTicks of -0.1, 0.2, 0.6, 0.8, 1.0, 1.2, 1.4, 1.5 ms, div 10
            QCOMPARE(
                storedTable(img, *findField("ValvetronicTable")), (std::vector<int> { -2, 4, 13, 18, 22, 27, 31, 34 }));
            // With bit 3 set ValvetronicOffA reads false, the inverse of the bit.
            QCOMPARE(decodeField(img, *findField("ValvetronicOffA"), At57600).on, false);

            // Item 1 puts both bits back and zeroes all eight table entries, writing the same ten
            // words in the same order.
            QCOMPARE(asList(encodeField(img, *findField(name), 1, At57600)), expected);
            QCOMPARE(img.byte(541), std::uint8_t(0x01));
            QCOMPARE(img.byte(543), std::uint8_t(0x20));
            QCOMPARE(storedTable(img, *findField("ValvetronicTable")), std::vector<int>(8, 0));
            QCOMPARE(decodeField(img, *findField("ValvetronicOffB"), At57600).on, true);
        }
    }

    // Every item, position and state a control can take reads back as itself, for every
    // engine type, signal source and link speed.
    void controlsReadBackWhatTheyStore()
    {
        // Spin edits are covered by the tests below, the heat mode by its own test and byte tables
        // by the valvetronic test.
        for (const FieldDef &f : fieldTable()) {
            // ComboBoxHeatMode stores 0 for "no second low pulse" but reads 65500 as that, so its
            // items 0 and 1 read back as 2 and 3 (checked above).
            if (f.controlKind == ControlKind::None || f.controlKind == ControlKind::SpinEdit
                || f.codec == Codec::HeatMode || f.width == FieldWidth::ByteTable)
                continue;
            // Check boxes take 0 and 1, combo boxes 0 to their last item, and track bars their
            // range from min to max.
            int last = 1;
            if (f.controlKind == ControlKind::ComboBox)
                last = static_cast<int>(f.items.size()) - 1;
            const int first = f.controlKind == ControlKind::TrackBar ? static_cast<int>(f.min) : 0;
            if (f.controlKind == ControlKind::TrackBar)
                last = static_cast<int>(f.max);
            for (std::uint8_t type = 0; type <= 6; ++type)
                for (unsigned signal : { 0u, 1u, 2u })
                    for (std::uint8_t baud : { 0, 1 }) {
                        // Baud indexes 0 and 1 give different time bases, so speed items encode to
                        // different ticks.
                        const DecodeContext ctx { timeBasesFor(baud) };
                        // Item 0 of ComboBoxPowrotZminRpmTime stores 0, which shows an empty text.
                        for (int v = f.hasBlank && f.blankBelow == 1 ? 1 : first; v <= last; ++v) {
                            ParameterImage img;
                            img.setByte(img::RpmSet, type);
                            img.setBits(img::RpmSignal, 0, 2, signal);
                            // Speeds whose period wraps past 16 bits cannot read back as
                            // themselves and are skipped.
                            if (periodOverflows(f, v, type, signal, ctx))
                                continue;
                            encodeField(img, f, v, ctx);
                            const Shown s = decodeField(img, f, ctx);
                            // Flags compare their on state as 0 or 1; every other kind compares
                            // its index.
                            const int got = s.kind == ShownKind::Flag ? int(s.on) : s.index;
                            QVERIFY2(got == v,
                                qPrintable(QStringLiteral("%1 %2 type %3 signal %4 baud %5 -> %6")
                                               .arg(f.name)
                                               .arg(v)
                                               .arg(type)
                                               .arg(signal)
                                               .arg(baud)
                                               .arg(got)));
                        }
                    }
        }
    }

    // Whatever the bytes, every control gets a value it can show.
    void anyImageDecodesWithinTheControls()
    {
        // A fixed seed makes any failing image the same on every run.
        QRandomGenerator rng(2024);
        for (int n = 0; n < 300; ++n) {
            ParameterImage img;
            for (auto &b : img.bytes)
                b = static_cast<std::uint8_t>(rng.bounded(256));
            // Every third image gets an engine type from 0 to 6, so speed fields are also decoded
            // with a type they have items for, not only with random bytes.
            if (n % 3 == 0)
                img.setByte(img::RpmSet, static_cast<std::uint8_t>(rng.bounded(7)));
            const DecodeContext ctx { timeBasesFor(static_cast<std::uint8_t>(n % 2)) };
            for (const FieldDef &f : fieldTable()) {
                const Shown s = decodeField(img, f, ctx);
                switch (s.kind) {
                case ShownKind::Item:
                    QVERIFY(f.controlKind == ControlKind::ComboBox);
                    // An item index must be inside the list, and the text must be that item's.
                    QVERIFY(s.index >= 0 && s.index < f.items.size());
                    QCOMPARE(s.text, f.items.at(s.index));
                    break;
                case ShownKind::Position:
                    QVERIFY(s.index >= f.min && s.index <= f.max);
                    break;
                case ShownKind::Number:
                    // Only spin edits have a number range to check; other numeric fields pass as
                    // they are.
                    if (f.controlKind == ControlKind::SpinEdit)
                        QVERIFY2(s.number >= f.min && s.number <= f.max, f.name);
                    break;
                case ShownKind::NoSelection:
                case ShownKind::Blank:
                    QVERIFY(f.controlKind == ControlKind::ComboBox);
                    break;
                case ShownKind::Flag:
                    QVERIFY(f.controlKind != ControlKind::SpinEdit && f.controlKind != ControlKind::TrackBar);
                    break;
                case ShownKind::Table:
                    QCOMPARE(s.table.size(), std::size_t(8));
                    break;
                }
            }
        }
    }

    // Leaving a spin edit without an edit must not change the controller's memory. For every spin
    // edit of the table and every value its field can hold: decode, hold the number in the control,
    // run the write-back of an unedited control. The image stays byte for byte as it was (there is no
    // normalisation: a stored value outside the control's range is kept, while the control shows the
    // nearer end of its range), and the writes are those an edit would send, so the frames still go.
    void unEditedSpinEditsKeepEveryStoredValue()
    {
        // A separate fixed seed for this test's random neighbour bytes.
        QRandomGenerator rng(77);
        int fields = 0;
        for (const FieldDef &f : fieldTable()) {
            if (f.controlKind != ControlKind::SpinEdit)
                continue;
            ++fields;
            // Only byte and word spin edits are supported, since the loop below sets the raw value
            // with setByte or setWord.
            QVERIFY2(f.width == FieldWidth::Byte || f.width == FieldWidth::Word, f.name);
            ParameterImage img;
            for (auto &b : img.bytes) // the neighbours must stay as they are too
                b = static_cast<std::uint8_t>(rng.bounded(256));
            // Type 3 on signal 0, the same set-up as the data rows, so speed spin edits decode the
            // way At57600 expects.
            img.setByte(img::RpmSet, 3);
            img.setBits(img::RpmSignal, 0, 2, 0);
            const int count = f.width == FieldWidth::Byte ? 256 : 65536;
            // Every raw value of the field, 256 for a byte and 65536 for a word, all on the one
            // image.
            for (int raw = 0; raw < count; ++raw) {
                if (f.width == FieldWidth::Byte)
                    img.setByte(f.offset, static_cast<std::uint8_t>(raw));
                else
                    img.setWord(f.offset, static_cast<std::uint16_t>(raw));
                const ParameterImage before = img;
                const Shown shown = decodeField(img, f, At57600);
                if (shown.kind != ShownKind::Number || shown.number < f.min || shown.number > f.max)
                    QFAIL(qPrintable(QStringLiteral("%1 %2 shows %3").arg(f.name).arg(raw).arg(shown.number)));
                // The edit writes are taken from a copy, so this image is only changed by the
                // write-back under test.
                ParameterImage edited = img;
                const ImageWrites editWrites = encodeField(edited, f, shown.number, At57600);
                // The false marks the control as not edited.
                const ImageWrites w = writeBackNumber(img, f, { shown.number, false }, At57600);
                if (img.bytes != before.bytes || !(w == editWrites))
                    QFAIL(qPrintable(QStringLiteral("%1 stored %2 changed").arg(f.name).arg(raw)));
            }
        }
        // The table's spin edit count is fixed here, so adding or removing one fails until this
        // count changes with it.
        QCOMPARE(fields, 32);
    }

    // Why the write-back of an unedited control keeps the stored value instead of encoding the number
    // it holds: the encodings do not invert their decodes. These stored values read back as another
    // value when their exact decoded number is encoded again; only an edit writes the encode.
    void reEncodingTheDecodedNumberWouldChangeThese_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("stored");
        QTest::addColumn<double>("shown");
        QTest::addColumn<int>("reEncoded");
        // 98 x 0.00122 = 0.11956 V, x 819.2 = 97.94
        QTest::newRow("LevelE factors") << "LevelE" << 98 << 0.11956 << 97;
        QTest::newRow("WzbogacenieGlowne div 10") << "WzbogacenieGlowne" << 1045 << 4.0 << 1040;
        QTest::newRow("AdvHeatT div 10") << "AdvHeatT" << 125 << 12.0 << 120;
        // 12 reads 59 and 59 stores 11, one lower.
        QTest::newRow("Hold div 29") << "Hold" << 12 << 59.0 << 11;
        // float(59 x 0.0044) is a little below 0.2596, so the division truncates to 58
        QTest::newRow("MinInj float") << "MinInj" << 59 << double(TicksToMs(59, 0, At57600.timeBases)) << 58;
        // 2739 ticks read 2523 rpm, on the grid 2500 rpm, which is 2764 ticks
        QTest::newRow("MazdaMinRpm grid") << "MazdaMinRpm" << 2739 << 2500.0 << 2764;
        // outside the range: the control shows the nearer end
        QTest::newRow("AdvTempHeat -5 below the range") << "AdvTempHeat" << 0xFB << 0.0 << 0;
        // 0.10001 x 256 = 25.6, truncated to 25; CylinderTime 1001 is held at 10 and stores 1000.
        QTest::newRow("RpmSignalV 0 below the range") << "RpmSignalV" << 0 << 0.10001 << 25;
        QTest::newRow("CylinderTime 1001 above the range") << "CylinderTime" << 1001 << 10.0 << 1000;
    }
    void reEncodingTheDecodedNumberWouldChangeThese()
    {
        QFETCH(QString, field);
        QFETCH(int, stored);
        QFETCH(double, shown);
        QFETCH(int, reEncoded);
        const FieldDef *f = findField(field);
        QVERIFY(f);
        ParameterImage img;
        fourCylinders(img);
        if (f->width == FieldWidth::Byte)
            img.setByte(f->offset, static_cast<std::uint8_t>(stored));
        else
            img.setWord(f->offset, static_cast<std::uint16_t>(stored));
        // Taken before the write-backs, so the unedited one can be checked against it.
        const std::int64_t before = storedValue(img, *f);
        const Shown s = decodeField(img, *f, At57600);
        // The shown number is exactly what the decode gives, including MinInj's float value.
        QVERIFY2(std::fabs(s.number - shown) < 1e-9, qPrintable(QString::number(s.number, 'g', 17)));

        // Left without an edit: kept.
        writeBackNumber(img, *f, { s.number, false }, At57600);
        QCOMPARE(storedValue(img, *f), before);
        // Edited to the very number it held: encoded.
        const ImageWrites w = writeBackNumber(img, *f, { s.number, true }, At57600);
        // An edit sends its writes even when the number equals what the control held.
        QVERIFY(!w.empty());
        // Compared as the raw byte or word, without storedValue's sign handling.
        QCOMPARE(static_cast<int>(f->width == FieldWidth::Byte ? img.byte(f->offset) : img.word(f->offset)), reEncoded);
    }

    // A cascade may re-encode a field behind its control (a new signal source re-encodes the speeds);
    // leaving the control afterwards sends the field as the image now holds it, not as it was shown.
    void unEditedWriteBackSendsWhatTheImageHoldsNow()
    {
        const FieldDef &f = *findField("MazdaMinRpm");
        ParameterImage img;
        fourCylinders(img);
        // 3456 ticks read 2000 rpm with four cylinders on signal 0.
        img.setWord(f.offset, 3456); // 2000 rpm
        const Shown s = decodeField(img, f, At57600);
        QCOMPARE(s.number, 2000.0);
        // Switching to signal 2 changes what 2000 rpm is in ticks, so the encode below rewrites
        // the word.
        img.setBits(img::RpmSignal, 0, 2, 2);
        encodeField(img, f, s.number, At57600); // the cascade of the signal source
        const std::uint16_t reEncoded = img.word(f.offset);
        QVERIFY(reEncoded != 3456);
        // The unedited write-back sends word 203, byte offset 406, as it now is, and keeps the
        // re-encoded ticks, not the 3456 decoded from.
        QCOMPARE(asList(writeBackNumber(img, f, { s.number, false }, At57600)), Writes { 1203 });
        QCOMPARE(img.word(f.offset), reEncoded);
        // CylinderTime sends its quarter with it, edited or not.
        ParameterImage t;
        // The quarter at 442 is set to 7, not 1001 >> 2 = 250, to show that the unedited
        // write-back sends it as it is and does not recompute it.
        t.setWord(392, 1001);
        t.setWord(442, 7);
        QCOMPARE(
            asList(writeBackNumber(t, *findField("CylinderTime"), { 10.0, false }, At57600)), (Writes { 1196, 1221 }));
        QCOMPARE(t.word(392), std::uint16_t(1001));
        QCOMPARE(t.word(442), std::uint16_t(7));
    }

    void percentages()
    {
        // 30 is 100 % and 3 is 10 %; 55 of 255 is 21.57 %.
        QCOMPARE(beepTimePercent(30), 100.0);
        QCOMPARE(beepTimePercent(3), 10.0);
        QVERIFY(std::fabs(switchBrightPercent(55) - 21.568627450980394) < 1e-12);
        // The rows' percent edits show the same, from their own byte; a field without one shows 0.
        ParameterImage image;
        // Byte 146 gets the complement of byte 145, so each field is checked against its own byte
        // and not the other's.
        for (int stored = 0; stored < 256; ++stored) {
            image.setByte(145, static_cast<std::uint8_t>(stored));
            image.setByte(146, static_cast<std::uint8_t>(255 - stored));
            QCOMPARE(shownPercent(image, *findField("BeepTime")), beepTimePercent(std::uint8_t(stored)));
            QCOMPARE(shownPercent(image, *findField("SwitchBright")), switchBrightPercent(std::uint8_t(255 - stored)));
        }
        // ExtraInj has no percent byte and shows 0.
        QCOMPARE(shownPercent(image, *findField("ExtraInj")), 0.0);
    }
};

// No QApplication is created; the moc include is needed because the Q_OBJECT class lives in this
// .cpp file.
QTEST_APPLESS_MAIN(TstFieldCodec)
#include "tst_fieldcodec.moc"
