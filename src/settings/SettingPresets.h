#pragma once
// The values a preset box fills in: the injector types of ComboBoxInjTyp, the level sensors of
// ComboBoxLevSensor, and the display range of the lambda bars for each probe type. Plain data; the
// write-back applies them (SideEffects.cpp).

#include <array>
#include <optional>

namespace kelvane {

// Minimum time and peak in ms, hold in percent.
struct InjectorPreset {
    double minInj;
    double peak;
    double hold;
};
// The preset of injector-type item `item` (1 to 17); none for "..." (0) and items past the list.
std::optional<InjectorPreset> injectorPreset(int item);

// The voltages at E, 1/4, 2/4 and 3/4, bit 540.4 (the sensor is not negative) and bit 540.2 (the
// valve is powered).
struct LevelPreset {
    std::array<double, 4> volts;
    bool positive;
    bool powered;
};
// The preset of level-sensor item `item` (1 to 6); none for "..." (0) and items past the list.
std::optional<LevelPreset> levelPreset(int item);
// The rows of the four level points, in the order of LevelPreset::volts.
constexpr std::array<const char *, 4> LevelFields { "LevelE", "Level14", "Level24", "Level34" };
// A level point never stores more than this.
constexpr int LevelMaxCounts = 4095;

// The display range of the lambda bars, volts, for probe type `type` (ComboBoxLambdaTyp's item);
// none for a type without one.
struct LambdaRange {
    double min;
    double max;
};
std::optional<LambdaRange> lambdaRange(int type);

} // namespace kelvane
