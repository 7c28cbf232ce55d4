#pragma once
// What the parts of the write-back share (WriteBack.cpp, SideEffects.cpp, ImageToControls.cpp);
// not for use outside the settings library.

#include "Conversions.h"
#include "FieldCodec.h"
#include "FieldTable.h"
#include "ParameterImage.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>

namespace kelvane::writeback {

// The row named `name`; the table has every row the write-back names, so a missing one is a slip
// in the table, caught by every test that runs the write-back.
inline const FieldDef &fieldNamed(const char *name)
{
    const FieldDef *f = findField(QLatin1String(name));
    if (!f)
        qFatal("the field table has no row %s", name);
    return *f;
}

// The frame that sends a field as its row says: its byte, or the word holding it.
inline ImageWrite writeOf(const FieldDef &f)
{
    return f.send == SendKind::Byte ? ImageWrite::byte(f.sendIndex) : ImageWrite::word(f.sendIndex);
}

inline void setFlag(ParameterImage &image, const FieldDef &f, bool on)
{
    image.setBit(f.offset, f.bitNo, on);
}

// The period of `rpm` for a 16-bit speed word with the image's engine type and signal source: the
// tick count, limited to 65535.
inline std::uint16_t speedWord(const ParameterImage &image, std::uint32_t rpm, const TimeBases &tb)
{
    const std::int32_t ticks = RpmToTicks(rpm, engineType(image), rpmSignal(image), tb);
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(ticks, 0, 65535));
}

// The beep check boxes, enabled only while the sound is on.
constexpr const char *BeepBoxes[3] = { "CheckBoxBeepWhenGazOn", "CheckBoxBeepWhenSwClick", "CheckBoxBeepWhenError" };

} // namespace kelvane::writeback
