#pragma once
// The change journal's undo and redo in English words: the menu items, why an undo or redo cannot
// be made, why "undo back to here" cannot reach an entry, its question, and what a replay did.

#include "ChangeHistory.h"
#include "UndoPolicy.h"

#include <QString>

#include <string>

namespace kelvane {

// "Undo main map: preset LOW FLOW" / "Redo ..." / "Undo" when there is nothing.
QString undoText(const ChangeHistory &history, bool undo);

// What the fitter is told when an undo (redo) of `action` cannot be made (`block` is not CanReplay).
QString replayBlockText(
    ReplayBlock block, ReplayDirection direction, const QString &action, const std::string &heldFor);

// Why "undo back to here" cannot reach an entry, in a sentence.
QString notUndoableText(NotUndoable reason, const QString &blocking, const std::string &heldFor);

// The question "undo back to here" asks before it sends anything: how many changes it takes back
// and the oldest of them.
QString undoBackQuestion(int steps, const JournalEntry &oldest);

// The name of a frame in a message: "byte 202", "word 17", a command's name.
QString frameName(const JournalFrame &frame);

// What sending an entry's frames back did: all `sent`, or stopped at `refused`.
QString framesSentText(ReplayDirection direction, const QString &action, int sent);
QString framesStoppedText(
    ReplayDirection direction, const QString &action, const JournalFrame &refused, int sent, int total);

// What uploading a whole-image entry's image did: committed, or stopped with the upload's message.
QString uploadReplayText(ReplayDirection direction, const QString &action, bool done, const std::string &uploadMessage);

} // namespace kelvane
