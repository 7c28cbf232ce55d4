// The field table checked whole: placement, writes, controls and item lists.
#include "FieldTable.h"
#include "ParameterImage.h"

#include <QtTest>

#include <bitset>
#include <set>
#include <string>

using namespace kelvane;

// Each slot walks the whole table returned by fieldTable(), so one bad row fails the test that
// owns that rule and names the row.
class TstFieldTable : public QObject {
    Q_OBJECT

private slots:
    // Every listed name must resolve. The size check then rules out unlisted rows, because
    // placementAndWritesAgree proves names are unique. Lookups by an unknown name, an unknown
    // control or an empty control name must all give a null pointer.
    void everyNamedFieldIsThere()
    {
        const QStringList names { "ImageMarker", "ServiceDue", "SavedPetrolWorkTime", "SavedGasWorkTime", "TempSw",
            "AdvTempHeat", "RpmSet", "TGsensor", "TRsensor", "PresSensor", "MAPSensType", "LevSensor", "InjTyp",
            "InjNum", "LambdaTyp", "BeepTime", "SwitchBright", "SwitchBrightStep", "ExtRelay", "BeepsWhenEmpty",
            "OffsetGlowny", "OnDelay", "WzbogacenieGlowne", "MinInj", "Hold", "Peak", "ExtraInj", "CisnieniePracy",
            "RpmSw", "MaxRpm", "MinRpm", "OffPres", "OffDelay", "LevelE", "Level14", "Level24", "Level34", "RezRef",
            "CylinderTime", "AdvHeatT", "AdvHeatLow", "MazdaMaxInj", "FilterStep", "MazdaMinRpm", "MazdaMinInj",
            "ObdHoldValue", "CylinderTimeQuarter", "DiagOffsetIn1", "DiagOffsetIn2", "DiagOffsetIn3", "DiagOffsetIn4",
            "DiagOffsetIn5", "DiagOffsetIn6", "DiagOffsetIn7", "DiagOffsetIn8", "PowrotZminRpmTime", "SignalChangeWord",
            "ErrorsBeep", "ValvetronicTable", "HeatLow2Rpm", "AdvHeatNornal", "DifPenEm28", "RpmSignalV", "AccelEnrich",
            "WskaznikZasilany", "LevelSensorPositive", "InjHeat", "MaxRpmOn", "Obd", "MinRpmOn", "ValvetronicOffA",
            "GazAutoOn", "SilentMode", "TempCorRed", "TempCorProp", "Turbo", "ValvetronicOffB", "BlowPressure", "Adv7",
            "GazStart", "RpmSignal", "HeatLow1", "BeepWhenGazOn", "BeepWhenSwClick", "BeepWhenError", "PowrotZminRpm",
            "FastCutOff", "AccRich", "ObdCorr" };
        for (const QString &n : names)
            QVERIFY2(findField(n), qPrintable(n));
        // names.size() is an int while the table size is std::size_t, hence the cast; a field
        // added to the table without adding it here fails this line.
        QCOMPARE(fieldTable().size(), static_cast<std::size_t>(names.size()));
        QVERIFY(!findField("NoSuchField"));
        QVERIFY(!fieldOfControl("NoSuchControl"));
        QVERIFY(!fieldOfControl(""));
    }

    // Checks each row against a 768-byte image: it must fit, be aligned, be written by the frame
    // that matches its width, and own its bits alone.
    void placementAndWritesAgree()
    {
        std::set<std::string> names;
        // One flag per bit of the 768-byte image, set as each field claims its bits, so a second
        // claim on any bit is caught.
        std::bitset<768 * 8> used;
        for (const FieldDef &f : fieldTable()) {
            const QByteArray what = f.name;
            // std::set::insert returns false in second for a name already present, which catches
            // duplicate rows.
            QVERIFY2(names.insert(f.name).second, what);
            // The last byte must lie inside the image: a Word at offset 766 ends at 768 and
            // passes, one at 767 ends at 769 and fails.
            QVERIFY2(f.offset >= 0 && f.offset + f.byteSize() <= 768, what);
            // Word and Dword fields are sent by word index (offset / 2), so an odd offset would
            // have no index that reaches it.
            if (f.width == FieldWidth::Word || f.width == FieldWidth::Dword)
                QVERIFY2(f.offset % 2 == 0, what);
            // A bit field stays inside one byte: bitNo 6 with count 2 ends at 8 and passes, bitNo
            // 7 with count 2 ends at 9 and fails.
            if (f.width == FieldWidth::Bits)
                QVERIFY2(f.bitNo >= 0 && f.count >= 1 && f.bitNo + f.count <= 8, what);

            // A byte field sends its byte, a word its index, a bit the word holding its byte.
            switch (f.width) {
            // A byte table is sent byte by byte from its first byte, so its index is its offset,
            // like a single byte's.
            case FieldWidth::Byte:
            case FieldWidth::ByteTable:
                QVERIFY2(f.send == SendKind::Byte && f.sendIndex == f.offset, what);
                break;
            case FieldWidth::Word:
                // Word index is half the byte offset, e.g. offset 540 is sent as word 270.
                QVERIFY2(f.send == SendKind::Word && 2 * f.sendIndex == f.offset, what);
                break;
            case FieldWidth::Dword:
                QVERIFY2(f.send == SendKind::Dword && 2 * f.sendIndex == f.offset, what);
                break;
            case FieldWidth::Bits:
                // Integer division maps both bytes of a word to the same index: offsets 540 and
                // 541 both give 270, 545 gives 272.
                QVERIFY2(f.send == SendKind::Word && f.sendIndex == f.offset / 2, what);
                break;
            }

            // No two fields share a bit.
            const int firstBit = f.width == FieldWidth::Bits ? f.offset * 8 + f.bitNo : f.offset * 8;
            const int bitCount = f.width == FieldWidth::Bits ? f.count : f.byteSize() * 8;
            for (int b = firstBit; b < firstBit + bitCount; ++b) {
                // The message names the row and the first bit already claimed by an earlier row.
                QVERIFY2(!used.test(static_cast<std::size_t>(b)), what + " overlaps at bit " + QByteArray::number(b));
                used.set(static_cast<std::size_t>(b));
            }
        }
    }

    // Checks that each control's row carries what its kind needs and that controls are shared only
    // where expected.
    void controlsAreComplete()
    {
        // Counts rows per control name; only rows with a control kind other than None are counted.
        std::map<std::string, int> uses;
        for (const FieldDef &f : fieldTable()) {
            const QByteArray what = f.name;
            // control is a C string; an empty one must go with kind None and a non-empty one with
            // any other kind.
            QCOMPARE(f.controlKind == ControlKind::None, QByteArray(f.control).isEmpty());
            if (f.controlKind != ControlKind::None)
                ++uses[f.control];
            switch (f.controlKind) {
            case ControlKind::ComboBox:
                // A combo box needs items to show; a spin edit needs a non-empty range and a
                // positive step; a track bar needs a non-empty range.
                QVERIFY2(!f.items.isEmpty(), what);
                break;
            case ControlKind::SpinEdit:
                QVERIFY2(f.min < f.max && f.step > 0, what);
                break;
            case ControlKind::TrackBar:
                QVERIFY2(f.min < f.max, what);
                break;
            default:
                // Every other kind, None included, must carry no item list.
                QVERIFY2(f.items.isEmpty(), what);
                break;
            }
            // A combo box stored in a bit field cannot offer more items than its bits encode: 2
            // bits allow at most 4. Rows with the HeatMode codec are exempt from this count.
            if (f.width == FieldWidth::Bits && f.controlKind == ControlKind::ComboBox && f.codec != Codec::HeatMode)
                QVERIFY2(f.items.size() <= (1 << f.count), what);
            if (f.source)
                QVERIFY2(findField(f.source), what);
            // The enable flag of a speed item is a one-bit flag row without a control of its own.
            if (f.codec == Codec::OffRpmItem) {
                // A missing enableField gives a null pointer here, so the check below fails rather
                // than dereferencing.
                const FieldDef *enable = f.enableField ? findField(f.enableField) : nullptr;
                QVERIFY2(enable && enable->width == FieldWidth::Bits && enable->count == 1
                        && enable->controlKind == ControlKind::None,
                    what);
            }
        }
        // Only the two controls stored in more than one place are shared.
        for (const auto &[control, n] : uses) {
            // CheckBoxValvetronic must appear on exactly three rows, ComboBoxHeatMode on two, and
            // every other control on exactly one.
            const int expected = control == "CheckBoxValvetronic" ? 3 : control == "ComboBoxHeatMode" ? 2 : 1;
            QVERIFY2(n == expected, control.c_str());
        }
    }

    // The codecs of ComboBoxHeatMode and CheckBoxValvetronic find their places by these rows; the
    // image locations other modules share by constant are the same as the rows.
    void rowsTheCodecsAndModulesShare()
    {
        // Each entry gives the byte offset, the bit number and the send index expected for that
        // row. For bit rows the send index is offset / 2 (545 gives 272); ValvetronicTable, at 570
        // with send index 570, is addressed by byte.
        const struct {
            const char *name;
            int offset;
            int bitNo;
            int sendIndex;
        } rows[] = {
            { "HeatLow1", 545, 3, 272 },
            { "HeatLow2Rpm", 716, 0, 358 },
            { "ValvetronicOffA", 541, 3, 270 },
            { "ValvetronicOffB", 543, 7, 271 },
            { "ValvetronicTable", 570, 0, 570 },
            { "MaxRpmOn", 540, 6, 270 },
            { "MinRpmOn", 541, 2, 270 },
        };
        for (const auto &r : rows) {
            const FieldDef *f = findField(r.name);
            QVERIFY2(f, r.name);
            QCOMPARE(f->offset, r.offset);
            QCOMPARE(f->bitNo, r.bitNo);
            QCOMPARE(f->sendIndex, r.sendIndex);
        }
        // The table row must cover eight entries, the count its codec relies on.
        QCOMPARE(findField("ValvetronicTable")->count, 8);
        // The img:: constants from ParameterImage.h must equal the table's offsets, so code
        // addressing the image by constant and code using the table touch the same byte; RpmSignal
        // is the two lowest bits of its byte.
        QCOMPARE(findField("RpmSet")->offset, img::RpmSet);
        QCOMPARE(findField("RpmSignal")->offset, img::RpmSignal);
        QCOMPARE(findField("RpmSignal")->bitNo, 0);
        QCOMPARE(findField("RpmSignal")->count, 2);
    }

    // The write-back runs from the first row of a control: a later row of the same control that
    // asked for a side effect, step buttons, a revision gate or other triggers would be ignored.
    // Step buttons belong to track bars, and a side effect to a row with a control.
    void writeBackColumnsOnlyOnTheControlsFirstRow()
    {
        // Controls whose first row has already been met in table order.
        std::set<std::string> seen;
        for (const FieldDef &f : fieldTable()) {
            // An empty control name marks a row without a control; such a row may carry no effect,
            // step buttons or display columns at all.
            if (!*f.control) {
                QVERIFY2(f.effect == SideEffect::None && !f.stepDown && !f.stepUp && !f.captionLabel && !f.caption
                        && !f.unit && !f.percentEdit && !f.shownWhile && !f.neverShown,
                    f.name);
                continue;
            }
            // The row found for the control is its first one.
            const FieldDef *first = fieldOfControl(f.control);
            // fieldOfControl must find a row with exactly this control name.
            QVERIFY2(first && std::string(first->control) == f.control, f.name);
            if (seen.insert(f.control).second) {
                // On the first sighting the row found must be this very row, proving
                // fieldOfControl returns the first in table order.
                QVERIFY2(first == &f, f.name);
            } else {
                // A later row must not ask for anything that only the first row's write-back would
                // act on, including a revision gate above 0.
                QVERIFY2(
                    f.effect == SideEffect::None && !f.stepDown && !f.stepUp && f.minSoftwareRevision == 0, f.name);
                // All rows of a shared control must agree on its kind.
                QVERIFY2(f.controlKind == first->controlKind, f.name);
                // How the page shows the control is read from the first row too.
                QVERIFY2(
                    !f.captionLabel && !f.caption && !f.unitLabel && !f.percentEdit && !f.neverShown && !f.shownWhile,
                    f.name);
                // A later row may repeat the unit only if it equals the first row's; a null unit
                // on the first row counts as an empty string.
                QVERIFY2(!f.unit || std::string(f.unit) == (first->unit ? first->unit : ""), f.name);
            }
            // Step buttons come in pairs: a row with only one of them fails.
            QVERIFY2((f.stepDown != nullptr) == (f.stepUp != nullptr), f.name);
            // A unit label shows the unit; a percent edit stands beside a track bar and says what
            // is 100 %; a setting shown only while another holds an item names a combo box's row.
            if (f.unitLabel)
                QVERIFY2(f.unit, f.name);
            if (f.percentEdit)
                QVERIFY2(f.controlKind == ControlKind::TrackBar && f.percentFull > 0, f.name);
            if (f.shownWhile) {
                // shownWhile holds a field name. The item index must fall within that combo's
                // list: item 2 needs at least three items.
                const FieldDef *on = findField(QLatin1String(f.shownWhile));
                QVERIFY2(on && on->controlKind == ControlKind::ComboBox && f.shownWhileItem >= 0
                        && f.shownWhileItem < on->items.size(),
                    f.name);
            }
            if (f.stepDown)
                QVERIFY2(f.controlKind == ControlKind::TrackBar, f.name);
            // A check box writes on every change of its state; a toggle switch only on a click.
            if (f.controlKind == ControlKind::CheckBox)
                QVERIFY2(f.runsOnCodeChange && !f.repeatsOnFocusOut, f.name);
            // A toggle switch runs on neither a state change nor a focus loss, leaving its click
            // as the trigger.
            if (f.controlKind == ControlKind::ToggleSwitch)
                QVERIFY2(!f.runsOnCodeChange && !f.repeatsOnFocusOut, f.name);
        }
    }

    // Each row gives a field, the expected length of its item list and sample index/text pairs.
    // For TempSw, item 0 must read "15" and item 55 must read "70".
    void itemLists_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("samples"); // index, text pairs
        QTest::newRow("TempSw") << "TempSw" << 56 << QStringList { "0", "15", "55", "70" };
        QTest::newRow("RpmSw") << "RpmSw" << 16 << QStringList { "0", "500", "1", "600", "15", "2000" };
        QTest::newRow("MaxRpm") << "MaxRpm" << 62 << QStringList { "0", "off", "1", "2000", "61", "8000" };
        QTest::newRow("MinRpm") << "MinRpm" << 18 << QStringList { "0", "off", "1", "400", "17", "2000" };
        // Fractions in item texts use a comma as the decimal mark.
        QTest::newRow("DifPenEm28") << "DifPenEm28" << 16 << QStringList { "0", "1,5", "10", "2,5", "15", "3,0" };
        QTest::newRow("PowrotZminRpmTime") << "PowrotZminRpmTime" << 31 << QStringList { "0", "0", "30", "30" };
        QTest::newRow("BeepsWhenEmpty") << "BeepsWhenEmpty" << 16 << QStringList { "15", "15" };
        QTest::newRow("ErrorsBeep") << "ErrorsBeep" << 16 << QStringList { "0", "0" };
        QTest::newRow("InjNum") << "InjNum" << 9 << QStringList { "0", "...", "8", "8" };
        QTest::newRow("InjTyp") << "InjTyp" << 18 << QStringList { "7", "MAGIC JET", "17", "TARTARINI EVO" };
        QTest::newRow("LevSensor") << "LevSensor" << 7 << QStringList { "6", "Hall 5-0V" };
        QTest::newRow("ExtRelay") << "ExtRelay" << 15
                                  << QStringList { "5", "ON when 1 Emulator ON (PROPANE MODE)", "12",
                                         "ON when 8 Emulator ON (PROPANE MODE)", "13", "Allways ON", "14",
                                         "ON when PROPANE MODE and Warnings == 0" };
        QTest::newRow("TRsensor") << "TRsensor" << 8 << QStringList { "7", "10k" };
        QTest::newRow("RpmSet") << "RpmSet" << 7 << QStringList { "1", "DIS", "6", "8 cylinders" };
        QTest::newRow("RpmSignal") << "RpmSignal" << 3 << QStringList { "2", "INJ" };
        // The row is named after its codec, but the items checked are those of the HeatLow2Rpm
        // field.
        QTest::newRow("HeatMode") << "HeatLow2Rpm" << 4 << QStringList { "3", "NORMAL+LOW1+LOW2" };
        QTest::newRow("ObdCorr") << "ObdCorr" << 4 << QStringList { "2", "ENABLE ST" };
        QTest::newRow("Obd") << "Obd" << 2 << QStringList { "1", "ENABLE" };
        QTest::newRow("ObdHoldValue") << "ObdHoldValue" << 256
                                      << QStringList { "0", "0(-100)", "1", "1(-99,22)", "16", "16(-87,5)", "128",
                                             "128(0)", "200", "200(56,25)", "255", "255(99,22)" };
    }
    void itemLists()
    {
        QFETCH(QString, field);
        QFETCH(int, count);
        QFETCH(QStringList, samples);
        const FieldDef *f = findField(field);
        QVERIFY(f);
        QCOMPARE(f->items.size(), count);
        // Walks the samples two at a time; an odd trailing value is ignored because i + 1 must be
        // a valid index. Each index is parsed with toInt.
        for (int i = 0; i + 1 < samples.size(); i += 2)
            QCOMPARE(f->items.at(samples.at(i).toInt()), samples.at(i + 1));
    }
};

// Builds main() without creating any application object, since the table needs no event loop.
QTEST_APPLESS_MAIN(TstFieldTable)
#include "tst_fieldtable.moc"
