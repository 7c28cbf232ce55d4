#pragma once
// The write-back of every settings control and the image-to-controls decode (ShowImage). Each
// operation reads its control, encodes the value into the Parameter image through the field table,
// sends the changed bytes and words in its order and applies the side effects of its row: presets
// of other controls, visibility and enabling, the re-encoding of every engine-speed period when the
// engine type or the speed signal changes. Free of widgets: the operations see the controls through
// SettingsView (the window's widgets, or plain values in tests) and send through the session's
// write dispatcher. The field table says which code runs for a control: its kind's plain write, or
// the named code of its side effect.
//
// Rules every operation keeps:
// - A combo box without a selection stores and sends nothing.
// - A spin edit the fitter has not edited keeps the stored value; its frames still go, carrying the
//   value the controller already has (writeBackNumber).
// - An engine-speed period that does not fit 16 bits is stored as 65535 (it reads as the lowest
//   speed) instead of wrapping around, and the control shows the speed read back.
// - While ShowImage runs (or any QuietScope lives) no write-back runs: filling the controls from the
//   image never changes the image and never sends.

//
// The parts, a file each: the plain write of each control kind and the dispatch (WriteBack.cpp),
// the named code of the side effects (SideEffects.cpp), the image-to-controls fill and what follows
// the state of the controls (ImageToControls.cpp); the registry of the controls
// (ControlRegistry.h) and the presets (SettingPresets.h) are their own.

#include "ControlRegistry.h"
#include "FieldCodec.h"
#include "FieldTable.h"
#include "ParameterImage.h"
#include "SettingsView.h"

namespace kelvane {

struct ControllerSession;

class SettingsWriteBack {
public:
    // Stores into the session's image (its time bases read at every call: a connection changes
    // them) and sends through the session's write dispatcher while a controller is connected;
    // without one only the image changes.
    SettingsWriteBack(ControllerSession &session, SettingsView &view);

    // While a scope lives every write-back returns at once (ShowImage; a language reload).
    class QuietScope {
    public:
        explicit QuietScope(SettingsWriteBack &w)
            : m_w(w)
            , m_was(w.m_quiet)
        {
            m_w.m_quiet = true;
        }
        ~QuietScope() { m_w.m_quiet = m_was; }
        QuietScope(const QuietScope &) = delete;
        QuietScope &operator=(const QuietScope &) = delete;

    private:
        SettingsWriteBack &m_w;
        bool m_was;
    };
    bool quiet() const { return m_quiet; }

    // The write-back of the setting `field` (a row of settingsControls()): reads its control,
    // encodes through the field table, sends, then runs the row's side effect. One user action on
    // the session's write dispatcher, named after the control.
    void write(const FieldDef &field, Trigger trigger = Trigger::Change);
    // The same by the control's objectName; false when it has no write-back.
    bool run(const char *control, Trigger trigger);
    // A track bar's step buttons: move it one step (it stops at its ends), then write.
    void step(const FieldDef &trackBar, int step);

    // Fills every settings control from the image: feature gates by revision (only ever enabling),
    // every setting in field-table order, then what follows the image (percent texts, enabled beep
    // boxes, the settings shown only in some states with their labels, the lambda bars' range).
    // Runs no write-back and leaves the image as it is. The map grids are filled by their own code.
    void ShowImage(int hardwareRevision, int softwareRevision);

private:
    DecodeContext ctx() const;
    void send(const ImageWrites &writes);
    void send(const ImageWrite &write) { send(ImageWrites { write }); }
    // The plain shapes by control kind: a spin edit (force: encode the number it holds even when
    // not edited), a combo box, a check box or toggle switch, a track bar.
    void writePlain(const FieldDef &f);
    void writeSpin(const FieldDef &f, bool force = false);
    void writeCombo(const FieldDef &f);
    void writeFlag(const FieldDef &f);
    void writeTrack(const FieldDef &f);
    // The named code of the fields with side effects.
    void writeEffect(const FieldDef &f, Trigger trigger);
    void writeSignalSource(const FieldDef &signal);
    // The engine type and everything that depends on it, from `before` (the header row as it was
    // shown before the type or signal changed).
    void writeEngineType(const RpmAxisTexts &before);
    void writeSwitchSpeed(const FieldDef &f);
    // A speed combo box of "5.Back to gasoline": 0 = off, else RpmToTicks(item x 100 + storeRpm).
    void writeOffRpm(const FieldDef &f);
    void writeMazdaMinRpm(bool force);
    void writeMazdaInjTime(const FieldDef &f);
    void writeInjectorPreset(const FieldDef &typ, Trigger trigger);
    void writeLevelPreset(const FieldDef &sensor, Trigger trigger);
    void writeAccelStart(const FieldDef &rich, Trigger trigger);
    void writeReturnTime(const FieldDef &f);
    void writeHeatMode(const FieldDef &low1);
    void writePropaneStart(const FieldDef &f);
    void writeSilence(const FieldDef &f);
    // Decodes a field into its control.
    void show(const FieldDef &f);
    // Every setting shown only in some states, with its labels, shown or hidden by what the
    // controls hold now (settingShown).
    void followShowRules();
    // The item a control of the field `f` holds now.
    int itemOf(const FieldDef &f) const { return m_view.item(f.control); }

    ControllerSession &m_session;
    ParameterImage &m_image;
    SettingsView &m_view;
    bool m_quiet = false;
};

} // namespace kelvane
