/*
 * Builds, on the first call only, the list of settings controls from the field table: rows with an
 * empty control name are skipped, and only the first row naming each control is kept.
 * settingsControl then searches that list by name.
 */
#include "ControlRegistry.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

const std::vector<SettingsControl> &settingsControls()
{
    static const std::vector<SettingsControl> table = [] {
        std::vector<SettingsControl> out;
        for (const FieldDef &f : fieldTable()) {
            if (!*f.control)
                continue;
            // Each new row is compared with every kept entry, so the build is quadratic in the
            // table's size.
            const bool seen = std::any_of(out.begin(), out.end(),
                [&f](const SettingsControl &c) { return std::strcmp(c.control, f.control) == 0; });
            if (!seen)
                out.push_back({ f.control, &f, f.repeatsOnFocusOut, f.runsOnCodeChange });
        }
        return out;
    }();
    return table;
}

const SettingsControl *settingsControl(const char *control)
{
    for (const SettingsControl &c : settingsControls()) {
        if (std::strcmp(c.control, control) == 0)
            return &c;
    }
    return nullptr;
}

} // namespace kelvane
