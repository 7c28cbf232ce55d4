/*
 * Holds the layout of the basic and advanced settings pages as fixed tables of sections. Each
 * section has a title, a label, header controls and a body kind, and controls are listed either as
 * columns or as left/right rows. sectionControls flattens a section into its control names, and
 * headingText gives the text of the known heading labels. settingShown and shownInEveryState
 * decide a setting's visibility from another setting's chosen item, and settingWidgets names the
 * widgets shown or hidden along with it.
 */
#include "SettingsSections.h"

#include <cstring>

namespace kelvane {

const std::vector<SettingsSection> &basicSections()
{
    // The table is built on the first call and lives to the end of the program, so the returned
    // reference stays valid.
    static const std::vector<SettingsSection> sections = {
        { "1.Car setup", "LabelPar1", {}, SectionBody::Columns,
            { "ComboBoxRpmSet", "ComboBoxRpmSignal", "AbNumSpinRpmSignalV", "ComboBoxTurbo", "ComboBoxInjNum",
                "ComboBoxLambdaTyp" },
            {} },
        { "2.Propane injector", "LabelPar2", { "ComboBoxInjTyp" }, SectionBody::Columns,
            { "AbNumSpinMinInj", "AbNumSpinPeak", "AbNumSpinHold" }, {} },
        { "3.Level setup", "LabelPar3", { "ComboBoxLevSensor" }, SectionBody::Columns,
            { "AbNumSpinE", "AbNumSpin14", "AbNumSpin24", "AbNumSpin34", "CheckBoxLevelSensorNegativ",
                "AbNumSpinRezRef", "CheckBoxWskaznikZasilany" },
            {} },
        { "4.Switch to propane", "LabelPar4", {}, SectionBody::Columns,
            { "ComboBoxRpmSw", "ComboBoxTempSw", "AbNumSpinOnDelay", "AbNumSpinCylinderTime" }, {} },
        { "5.Back to gasoline", "LabelPar5", {}, SectionBody::Columns,
            { "AbNumSpinOffPres", "ComboBoxMinRpm", "ComboBoxMaxRpm", "AbNumSpinOffDelay", "ComboBoxPowrotZminRpm",
                "ComboBoxPowrotZminRpmTime", "CheckBoxValvetronic" },
            {} },
        { "6.Extra injection, accelerate rich/lean", "LabelPar6", {}, SectionBody::Columns,
            { "TrackBarExtraInj", "TrackBarAccelEnrich", "ComboBoxAccRich" }, {} },
    };
    return sections;
}

const std::vector<SettingsSection> &advancedSections()
{
    static const std::vector<SettingsSection> sections = {
        { "1.SENSORS:", "LabelCzujniki", {}, SectionBody::Columns,
            { "ComboBoxTGsensor", "ComboBoxTRsensor", "ComboBoxPresSensor", "ComboBoxMAPSensType" }, {} },
        { "2.SERVICE:", "LabelAdvService", {}, SectionBody::Service, {}, {} },
        { "3.Propane Temperature Correction", "LabelTempCorPropan", { "AbToggleSwitchTempCorProp" },
            SectionBody::GasTempMap, {}, {} },
        { "4.Reducer Temperature Correction", "LabelTempCorRed", { "AbToggleSwitchTempCorRed" },
            SectionBody::ReducerTempMap, {}, {} },
        { "5.External Relay Driver", "LabelAdvRelayDr", {}, SectionBody::Columns, { "ComboBoxExtRelay" }, {} },
        { "6.Injectors heating", "LabelInjHeat", { "AbToggleSwitchInjHeat" }, SectionBody::Columns,
            { "AbNumSpinAdvTempHeat", "AbNumSpinAdvHeatT", "AbNumSpinAdvHeatNornal", "AbNumSpinAdvHeatLow",
                "ComboBoxHeatMode" },
            {} },
        // The injection limits under their heading.
        { "7.Mazda v.4", "LabelAdv7", { "AbToggleSwitchAdv7" }, SectionBody::Rows, {},
            { { "=Label12", nullptr }, { "AbNumSpinMazdaMinInj", "AbNumSpinMinRpm" },
                { "AbNumSpinMazdaMaxInj", "AbNumSpinFilterStep" } } },
        // The switch's settings, then the beeper's under their heading.
        { "8.Extras", "LabelAdv8", {}, SectionBody::Rows, {},
            { { "ComboBoxDifPenEm28", nullptr }, { "TrackBarSwitchBright", nullptr }, { "CheckBoxGazStart", nullptr },
                { "=LabelBeeper", nullptr }, { "TrackBarBeepTime", nullptr }, { "ComboBoxBeepsWhenEmpty", nullptr },
                { "ComboBoxErrorsBeep", nullptr }, { "CheckBoxSilentMode", "CheckBoxBeepWhenGazOn" },
                { "CheckBoxBeepWhenSwClick", "CheckBoxBeepWhenError" } } },
    };
    return sections;
}

const char *headingText(const char *name)
{
    struct Heading {
        const char *name;
        const char *text;
    };
    static const Heading headings[] = {
        { "Label12", "gas injection limits:" },
        { "LabelBeeper", "BEEPER:" },
    };
    // A null or unknown name gives nullptr.
    for (const Heading &h : headings) {
        if (name && std::strcmp(h.name, name) == 0)
            return h.text;
    }
    return nullptr;
}

std::vector<const char *> sectionControls(const SettingsSection &section)
{
    // Header controls come first, then the body's. "2.Propane injector" gives ComboBoxInjTyp,
    // AbNumSpinMinInj, AbNumSpinPeak and AbNumSpinHold. Service and map bodies add nothing, so
    // "3.Propane Temperature Correction" gives only AbToggleSwitchTempCorProp.
    std::vector<const char *> out = section.headerControls;
    if (section.body == SectionBody::Columns) {
        out.insert(out.end(), section.controls.begin(), section.controls.end());
    } else if (section.body == SectionBody::Rows) {
        for (const SectionRow &r : section.rows) {
            // A left name starting with '=' marks a heading row and is skipped, and a null side is
            // skipped too. In "8.Extras", {"=LabelBeeper", nullptr} adds nothing while
            // {"CheckBoxSilentMode", "CheckBoxBeepWhenGazOn"} adds both.
            if (r.left && r.left[0] != '=')
                out.push_back(r.left);
            if (r.right)
                out.push_back(r.right);
        }
    }
    return out;
}

bool shownInEveryState(const FieldDef &setting)
{
    // True exactly when settingShown would return true without consulting any other setting, so
    // callers can skip such settings.
    return !setting.neverShown && !setting.shownWhile;
}

bool settingShown(const FieldDef &setting, const ItemOf &itemOf)
{
    // neverShown wins over any shownWhile condition.
    if (setting.neverShown)
        return false;
    if (!setting.shownWhile)
        return true;
    // If the controlling setting's name is not in the field table, the setting stays hidden.
    // Otherwise it is shown only when that setting's item equals shownWhileItem.
    const FieldDef *on = findField(QLatin1String(setting.shownWhile));
    return on && itemOf(*on) == setting.shownWhileItem;
}

bool settingShown(const FieldDef &setting, const ParameterImage &image, const DecodeContext &ctx)
{
    // The controlling setting is decoded from the image, and anything but a chosen item (a blank,
    // for example) counts as -1.
    return settingShown(setting, [&](const FieldDef &f) {
        const Shown s = decodeField(image, f, ctx);
        return s.kind == ShownKind::Item ? s.index : -1;
    });
}

std::vector<const char *> settingWidgets(const FieldDef &setting)
{
    // The control comes first, then its caption and unit labels when set, so hiding a setting also
    // hides its labels. A setting with only a caption gives two names.
    std::vector<const char *> out { setting.control };
    for (const char *label : { setting.captionLabel, setting.unitLabel }) {
        if (label)
            out.push_back(label);
    }
    return out;
}

} // namespace kelvane
