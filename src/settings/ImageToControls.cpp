// The image shown in the controls (ShowImage), and what follows the state of the controls beside
// them: the settings shown only in some states with their labels.
#include "WriteBack.h"

#include "ControllerSession.h"
#include "SettingPresets.h"
#include "SettingsSections.h"
#include "WriteBackParts.h"

namespace kelvane {

using namespace writeback;

void SettingsWriteBack::ShowImage(int hardwareRevision, int softwareRevision)
{
    // Filling the controls is no edit: nothing is written back, the image stays as it was read.
    const QuietScope quiet(*this);

    // Features by revision; nothing is ever disabled here.
    for (const SettingsControl &c : settingsControls()) {
        if (c.field->minSoftwareRevision > 0 && softwareRevision >= c.field->minSoftwareRevision)
            m_view.setEnabled(c.control, true);
    }
    if (hardwareRevision >= 2)
        m_view.setEnabled("TabSheetOBD", true);

    for (const SettingsControl &c : settingsControls()) {
        if (c.field->shownFromImage)
            show(*c.field);
    }

    // What follows the image beside the controls themselves.
    for (const SettingsControl &c : settingsControls()) {
        if (c.field->percentEdit)
            m_view.setPercentText(c.field->percentEdit, shownPercent(m_image, *c.field));
    }
    const FieldDef &silent = fieldNamed("SilentMode");
    for (const char *box : BeepBoxes)
        m_view.setEnabled(box, !m_image.bit(silent.offset, silent.bitNo));
    if (const auto range = lambdaRange(m_image.byte(fieldNamed("LambdaTyp").offset)))
        m_view.setLambdaRange(range->min, range->max);
    followShowRules();
}

void SettingsWriteBack::show(const FieldDef &f)
{
    const Shown s = decodeField(m_image, f, ctx());
    switch (f.controlKind) {
    case ControlKind::SpinEdit:
        m_view.setNumber(f.control, s.number);
        break;
    case ControlKind::ComboBox:
        if (s.kind == ShownKind::Blank)
            m_view.setComboText(f.control, s.text);
        else
            m_view.setItem(f.control, s.kind == ShownKind::Item ? s.index : -1);
        break;
    case ControlKind::CheckBox:
    case ControlKind::ToggleSwitch:
        m_view.setOn(f.control, s.on);
        break;
    case ControlKind::TrackBar:
        m_view.setPosition(f.control, s.index);
        break;
    case ControlKind::None:
        break;
    }
}

void SettingsWriteBack::followShowRules()
{
    const ItemOf item = [this](const FieldDef &f) { return itemOf(f); };
    for (const SettingsControl &c : settingsControls()) {
        if (shownInEveryState(*c.field))
            continue;
        const bool shown = settingShown(*c.field, item);
        for (const char *widget : settingWidgets(*c.field))
            m_view.setVisible(widget, shown);
    }
}

} // namespace kelvane
