#pragma once
// The settings controls as the write-back sees them: by objectName, read and set without widgets
// (the window's widgets through SettingsWiring, plain values in tests), and why a write-back runs.

#include "FieldCodec.h"
#include "ParameterImage.h"

#include <QString>

#include <array>
#include <cstdint>

namespace kelvane {

// Why a write-back runs.
enum class Trigger : std::uint8_t {
    Change, // the fitter chose, typed or stepped; for a check box or a track bar any change of its state
    FocusOut, // the fitter left the control
};

// The texts of the main map's header row (columns 1 to 8): the engine speeds of RpmAxis as shown.
using RpmAxisTexts = std::array<QString, 8>;

// The settings controls as the operations see them, by objectName.
class SettingsView {
public:
    virtual ~SettingsView() = default;

    // Spin edits: the number held and whether the fitter has edited it since it was last set.
    virtual NumberEntry number(const char *spin) const = 0;
    // Sets a spin edit from code: limited to its range, no change event, counts as not edited.
    virtual void setNumber(const char *spin, double value) = 0;

    // Combo boxes: the selected item, -1 for none. setItem raises no event; an item outside the
    // list selects nothing. setComboText shows a text without a selection (a blank combo box).
    virtual int item(const char *combo) const = 0;
    virtual void setItem(const char *combo, int item) = 0;
    virtual void setComboText(const char *combo, const QString &text) = 0;

    // Check boxes and toggle switches. A check box changed by setOn runs its own write-back once
    // per actual change; a toggle switch changed by setOn runs nothing.
    virtual bool isOn(const char *control) const = 0;
    virtual void setOn(const char *control, bool on) = 0;

    // Track bars, limited to their range. A change by setPosition runs the track bar's own
    // write-back where its row says it runs on a change made by code (brightness and volume).
    virtual int position(const char *trackBar) const = 0;
    virtual void setPosition(const char *trackBar, int position) = 0;

    // A track bar's percent edit (its row's percentEdit): fixed-point, precision 3, 1 decimal, the
    // system's separator.
    virtual void setPercentText(const char *edit, double percent) = 0;
    // A control or a label, by objectName.
    virtual void setVisible(const char *control, bool visible) = 0;
    // For a page of a page control (TabSheetOBD) this enables its tab.
    virtual void setEnabled(const char *control, bool enabled) = 0;
    // Display range of the lambda bars AbBarPasL and AbBarLambda, volts.
    virtual void setLambdaRange(double min, double max) = 0;

    // The rpm texts of the main map's header row as they are shown now.
    virtual RpmAxisTexts rpmAxisTexts() const = 0;
    // Stores RpmAxis from those texts with the image's engine type and signal (as they are now) and
    // returns its word writes in order; nothing when a text is not a valid speed.
    virtual ImageWrites reencodeRpmAxis(ParameterImage &image, const RpmAxisTexts &texts) = 0;
};

} // namespace kelvane
