// The named code of the settings whose write does more than encode and send their own field: the
// engine-speed cascade, presets, the settings that follow another, the texts and states beside a
// control. The field table names a row's side effect; writeEffect runs it.
#include "WriteBack.h"

#include "ControllerSession.h"
#include "SettingPresets.h"
#include "SettingsSections.h"
#include "WriteBackParts.h"

#include <cmath>
#include <optional>

namespace kelvane {

using namespace writeback;

namespace {

void append(ImageWrites &to, const ImageWrites &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

void SettingsWriteBack::writeEffect(const FieldDef &f, Trigger t)
{
    switch (f.effect) {
    case SideEffect::None:
        writePlain(f);
        break;
    case SideEffect::EngineType:
        writeEngineType(m_view.rpmAxisTexts());
        break;
    case SideEffect::SignalSource:
        writeSignalSource(f);
        break;
    case SideEffect::SignalLevel:
        // Only while the page shows it: only the "0-14V" source has a level.
        if (settingShown(f, [this](const FieldDef &on) { return itemOf(on); }))
            writeSpin(f);
        break;
    case SideEffect::SwitchSpeed:
        writeSwitchSpeed(f);
        break;
    case SideEffect::OffSpeed:
        writeOffRpm(f);
        break;
    case SideEffect::MazdaMinRpm:
        writeMazdaMinRpm(false);
        break;
    case SideEffect::MazdaInjTime:
        writeMazdaInjTime(f);
        break;
    case SideEffect::InjectorPreset:
        writeInjectorPreset(f, t);
        break;
    case SideEffect::LevelPreset:
        writeLevelPreset(f, t);
        break;
    case SideEffect::AccelStart:
        writeAccelStart(f, t);
        break;
    case SideEffect::ReturnTime:
        writeReturnTime(f);
        break;
    case SideEffect::LambdaBars:
        writeCombo(f);
        if (const auto range = lambdaRange(m_view.item(f.control)))
            m_view.setLambdaRange(range->min, range->max);
        break;
    case SideEffect::HeatMode:
        writeHeatMode(f);
        break;
    case SideEffect::PropaneStart:
        writePropaneStart(f);
        break;
    case SideEffect::Silence:
        writeSilence(f);
        break;
    }
}

void SettingsWriteBack::writeSignalSource(const FieldDef &signal)
{
    const int item = m_view.item(signal.control);
    if (item < 0 || item >= signal.items.size())
        return;
    // The header row still shows the speeds of the old signal source.
    const RpmAxisTexts before = m_view.rpmAxisTexts();
    send(encodeField(m_image, signal, item, ctx()));
    followShowRules(); // the level edit, for "0-14V" only
    // The controller is told that the signal source changed.
    send(encodeField(m_image, fieldNamed("SignalChangeWord"), 2, ctx()));
    writeEngineType(before);
}

void SettingsWriteBack::writeEngineType(const RpmAxisTexts &before)
{
    const FieldDef &type = fieldNamed("RpmSet");
    const int item = m_view.item(type.control);
    if (item < 0)
        return;
    const ImageWrites w = encodeField(m_image, type, item, ctx());
    if (w.empty())
        return;
    send(w);
    // Every stored period means another speed now: encode them again from what the controls show.
    writeSwitchSpeed(fieldNamed("RpmSw"));
    writeOffRpm(fieldNamed("MaxRpm"));
    writeOffRpm(fieldNamed("MinRpm"));
    writeMazdaMinRpm(true);
    send(m_view.reencodeRpmAxis(m_image, before));
    // The second low heating pulse keeps its speed.
    send(keepSecondLowPulseSpeed(m_image, ctx()));
}

void SettingsWriteBack::writeSwitchSpeed(const FieldDef &f)
{
    const int item = m_view.item(f.control);
    if (item < 0 || item >= f.items.size())
        return;
    m_image.setWord(f.offset, speedWord(m_image, static_cast<std::uint32_t>(item * 100 + 505), m_session.timeBases));
    send(writeOf(f));
    show(f);
}

void SettingsWriteBack::writeOffRpm(const FieldDef &f)
{
    const int item = m_view.item(f.control);
    if (item < 0 || item >= f.items.size())
        return;
    const FieldDef &enable = fieldNamed(f.enableField);
    m_image.setWord(f.offset,
        item == 0 ? 0 : speedWord(m_image, static_cast<std::uint32_t>(item * 100 + f.storeRpm), m_session.timeBases));
    setFlag(m_image, enable, item != 0);
    send({ writeOf(f), writeOf(enable) });
    show(f); // the speed the controller will use
}

void SettingsWriteBack::writeMazdaMinRpm(bool force)
{
    const FieldDef &f = fieldNamed("MazdaMinRpm");
    const TimeBases &tb = m_session.timeBases;
    const NumberEntry entry = m_view.number(f.control);
    if ((entry.edited || force) && std::isfinite(entry.value)) {
        const double rpm = std::trunc(std::clamp(entry.value, f.min, f.max) + 1e-9);
        m_image.setWord(f.offset, speedWord(m_image, static_cast<std::uint32_t>(rpm), tb));
    }
    send(writeOf(f));
    m_view.setNumber(f.control, TicksToRpm(m_image.word(f.offset), engineType(m_image), rpmSignal(m_image), tb));
}

void SettingsWriteBack::writeMazdaInjTime(const FieldDef &f)
{
    const ImageWrites w = writeBackNumber(m_image, f, m_view.number(f.control), ctx());
    // The edit shows the time the controller will use before it is sent.
    m_view.setNumber(f.control, TicksToMs(m_image.word(f.offset), f.selector, m_session.timeBases));
    send(w);
}

void SettingsWriteBack::writeInjectorPreset(const FieldDef &typ, Trigger t)
{
    const int item = m_view.item(typ.control);
    if (item < 0)
        return;
    const ImageWrites w = encodeField(m_image, typ, item, ctx());
    if (w.empty())
        return;
    send(w);
    // Leaving the box sends the type again; only the fitter's choice applies the preset, so what
    // they tuned since stays.
    if (t == Trigger::FocusOut)
        return;
    const FieldDef &minInj = fieldNamed("MinInj");
    const FieldDef &peak = fieldNamed("Peak");
    const FieldDef &hold = fieldNamed("Hold");
    ImageWrites out;
    if (const auto preset = injectorPreset(item)) {
        const InjectorPreset &p = *preset;
        m_view.setNumber(minInj.control, p.minInj);
        m_view.setNumber(peak.control, p.peak);
        m_view.setNumber(hold.control, p.hold);
        append(out, encodeField(m_image, minInj, p.minInj, ctx()));
        append(out, encodeField(m_image, peak, p.peak, ctx()));
        append(out, encodeField(m_image, hold, p.hold, ctx()));
    } else { // "..." sets nothing: the three edits as they are
        append(out, writeBackNumber(m_image, minInj, m_view.number(minInj.control), ctx()));
        append(out, writeBackNumber(m_image, peak, m_view.number(peak.control), ctx()));
        append(out, writeBackNumber(m_image, hold, m_view.number(hold.control), ctx()));
    }
    send(out);
}

void SettingsWriteBack::writeLevelPreset(const FieldDef &sensor, Trigger t)
{
    const int item = m_view.item(sensor.control);
    if (item < 0)
        return;
    const ImageWrites typeWrite = encodeField(m_image, sensor, item, ctx());
    if (typeWrite.empty())
        return;
    send(typeWrite);
    if (t == Trigger::FocusOut) // as with the injector type: no preset on leaving
        return;

    const FieldDef &positive = fieldNamed("LevelSensorPositive");
    const FieldDef &powered = fieldNamed("WskaznikZasilany");
    const std::optional<LevelPreset> preset = levelPreset(item);
    if (preset) {
        for (std::size_t i = 0; i < LevelFields.size(); ++i)
            m_view.setNumber(fieldNamed(LevelFields[i]).control, preset->volts[i]);
        setFlag(m_image, positive, preset->positive);
        setFlag(m_image, powered, preset->powered);
    }
    // The four points, none above LevelMaxCounts.
    ImageWrites levels;
    for (std::size_t i = 0; i < LevelFields.size(); ++i) {
        const FieldDef &f = fieldNamed(LevelFields[i]);
        append(levels,
            preset ? encodeField(m_image, f, preset->volts[i], ctx())
                   : writeBackNumber(m_image, f, m_view.number(f.control), ctx()));
        if (m_image.word(f.offset) > LevelMaxCounts)
            m_image.setWord(f.offset, LevelMaxCounts);
    }
    encodeField(m_image, sensor, item, ctx());
    // The two check boxes follow the bits; each that changes runs its own write-back.
    m_view.setOn(positive.control, !m_image.bit(positive.offset, positive.bitNo));
    m_view.setOn(powered.control, m_image.bit(powered.offset, powered.bitNo));
    send(typeWrite);
    send(writeOf(positive));
    send(levels);
}

void SettingsWriteBack::writeAccelStart(const FieldDef &rich, Trigger t)
{
    const int item = m_view.item(rich.control);
    if (item < 0)
        return;
    const ImageWrites w = encodeField(m_image, rich, item, ctx());
    if (w.empty())
        return;
    // Switching it on starts from position 100; leaving the box keeps what the fitter set.
    if (t == Trigger::Change && item == 1) {
        const FieldDef &accel = fieldNamed("AccelEnrich");
        m_image.setWord(accel.offset, 1000);
        m_view.setPosition(accel.control, 100);
        send(writeOf(accel));
    }
    send(w);
}

void SettingsWriteBack::writeReturnTime(const FieldDef &f)
{
    const int item = m_view.item(f.control);
    if (item < 0)
        return;
    const ImageWrites w = encodeField(m_image, f, item, ctx());
    if (w.empty())
        return;
    send(w);
    followShowRules(); // the return time, shown while on
    const FieldDef &time = fieldNamed("PowrotZminRpmTime");
    if (item == 1 && m_image.word(time.offset) == 0) {
        m_image.setWord(time.offset, 1);
        send(writeOf(time));
        m_view.setItem(time.control, 0);
    }
}

void SettingsWriteBack::writeHeatMode(const FieldDef &low1)
{
    const int item = m_view.item(low1.control);
    if (item < 0 || item >= low1.items.size())
        return;
    // The codec owns both places: the first pulse's bit and the second pulse's speed (or "off").
    send(encodeField(m_image, low1, item, ctx()));
}

void SettingsWriteBack::writePropaneStart(const FieldDef &f)
{
    writeFlag(f);
    if (m_view.isOn(f.control)) {
        // Starting on gas goes with a back-to-petrol delay of 0.1 s.
        const FieldDef &delay = fieldNamed("OffDelay");
        m_view.setNumber(delay.control, 0.1);
        writeSpin(delay, true);
    }
}

void SettingsWriteBack::writeSilence(const FieldDef &f)
{
    writeFlag(f);
    const bool silent = m_image.bit(f.offset, f.bitNo);
    for (const char *box : BeepBoxes)
        m_view.setEnabled(box, !silent);
}

} // namespace kelvane
