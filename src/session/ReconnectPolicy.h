#pragma once
// What follows once LinkRecovery has read the image of the controller it found again: whether the
// window goes on as it was, takes the controller's image without a question, or asks the fitter
// what the controller is to hold; the choices it offers (the one that writes nothing is the
// default), the question in words, and what each choice does. Plain logic: the window asks and
// carries the choice out (LinkWatch), tests check it without widgets.

#include "ImageCompare.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace kelvane {

// After the compare.
enum class ReconnectSettlement : std::uint8_t {
    SameImage, // the very image the window holds: the same controller, whose undo and redo go on
    TakeControllers, // the window never held the whole image: the controller's is shown, no question
    Ask, // another image: maybe another car; the fitter chooses
};
// `imageMatches`: the controller holds the window's image; `imageIncomplete`: blocks of the window's
// last image read were rejected, or a pull cut it; `uploadInterrupted`: an upload was cut off
// (its target is the window's image, which the fitter may want finished).
ReconnectSettlement settleReconnect(bool imageMatches, bool imageIncomplete, bool uploadInterrupted);

// What the fitter chooses the controller is to hold.
enum class ReconnectChoice : std::uint8_t {
    KeepControllers, // "keep the ECU's settings": the window shows them; nothing is written
    SendPrograms, // "send this program's settings": the window's image is uploaded
    FinishUpload, // "finish the upload": the cut upload's image (the window's) is uploaded
    LastRestorePoint, // "go back to the last restore point": the newest restore point is loaded
};
// The choice that writes nothing: Enter and Escape answer it, as does an unattended run.
constexpr ReconnectChoice SafeReconnectChoice = ReconnectChoice::KeepControllers;

// The choices in the order offered: the upload to finish first when one was cut off.
std::vector<ReconnectChoice> reconnectChoices(bool uploadInterrupted);
// The button's text; the journal names an upload it makes by it.
QString choiceText(ReconnectChoice choice);
QStringList choiceTexts(const std::vector<ReconnectChoice> &choices);
// Whether the choice uploads the window's image.
bool uploadsWindowImage(ReconnectChoice choice);

// The question: the differences of the controller's image (`controller`) from the window's, one a
// line ("<setting>: ECU <value>, program <value>"), at most `shownLines` of them and then how many
// more. `nameOf` names a setting (its caption); an empty name falls back to the row's name.
using SettingNamer = std::function<QString(const FieldDef &field)>;
QString reconnectQuestion(
    const ImageComparison &differences, bool uploadInterrupted, const SettingNamer &nameOf, int shownLines = 12);

} // namespace kelvane
