#pragma once
// Every settings control that has a write-back, found from the field table: one entry per control,
// from the first row that names it (a control stored in several places, such as the valvetronic
// box, has one write-back). The window wires its widgets from this list; the write-back runs a
// control's operation by its name.

#include "FieldTable.h"

#include <vector>

namespace kelvane {

struct SettingsControl {
    const char *control; // objectName
    const FieldDef *field;
    bool repeatsOnFocusOut; // leaving the control runs the write-back again
    bool runsOnCodeChange; // a change made by code runs it too (check boxes, two track bars)
};
// In field-table order.
const std::vector<SettingsControl> &settingsControls();
// nullptr for a control without a write-back of its own.
const SettingsControl *settingsControl(const char *control);

} // namespace kelvane
