#include "SettingPresets.h"

#include <iterator>

namespace kelvane {

namespace {

constexpr InjectorPreset InjectorPresets[] = {
    { 1.2, 4.0, 35 }, // H2000 black
    { 1.3, 4.1, 35 }, // H2000 red
    { 1.4, 4.2, 35 }, // H2000 green
    { 1.5, 4.3, 36 }, // H2100 red
    { 1.6, 4.4, 36 }, // H2100 green
    { 1.9, 4.5, 38 }, // OMVL
    { 1.8, 4.2, 36 }, // MAGIC JET
    { 1.7, 4.0, 37 }, // VALTEK T34
    { 2.4, 4.6, 38 }, // RAIL/VALTEK T30 3ohm
    { 2.3, 4.5, 37 }, // RAIL/VALTEK T30 2ohm
    { 2.2, 4.4, 36 }, // RAIL/VALTEK T30 1ohm
    { 1.8, 4.0, 36 }, // RAIL HORIZON 2 ohm
    { 1.9, 4.2, 37 }, // RAIL HORIZON 2.8 ohm
    { 2.0, 4.0, 36 }, // AEB I-PLUS
    { 1.3, 3.8, 38 }, // MATRIX
    { 1.2, 3.7, 36 }, // KEIHIN
    { 1.6, 4.2, 38 }, // TARTARINI EVO
};

constexpr LevelPreset LevelPresets[] = {
    { { 0.12, 0.22, 0.3, 0.35 }, true, false }, // 0-90
    { { 0.35, 0.3, 0.22, 0.12 }, false, false }, // 90-0
    { { 2.0, 2.6, 3.0, 4.3 }, true, false }, // 0-20k
    { { 4.3, 3.0, 2.6, 2.0 }, false, false }, // 20k-0
    { { 2.5, 3.5, 4.0, 4.2 }, true, true }, // Hall 0-5V
    { { 4.2, 4.0, 3.5, 2.5 }, false, true }, // Hall 5-0V
};

constexpr LambdaRange LambdaRanges[] = {
    { 0, 0 }, // n/c
    { 0, 1.2 }, // 0-1V
    { 0, 5 }, // 0-5V
    { 0.6, 1.8 }, // 0.8-1.6V
};

template <class T, std::size_t N> std::optional<T> entry(const T (&table)[N], int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(table)))
        return std::nullopt;
    return table[index];
}

} // namespace

std::optional<InjectorPreset> injectorPreset(int item)
{
    return entry(InjectorPresets, item - 1);
}

std::optional<LevelPreset> levelPreset(int item)
{
    return entry(LevelPresets, item - 1);
}

std::optional<LambdaRange> lambdaRange(int type)
{
    return entry(LambdaRanges, type);
}

} // namespace kelvane
