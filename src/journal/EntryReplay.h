#pragma once
// An entry sent back to the controller: its before-values (undo) or after-values (redo).
// - A settings change or a map operation goes as the same kind of byte and word frames it was made
//   with, in their order (each frame once), with the map resets it sent at their place, in one
//   action scope named "undo: ..." or "redo: ..."; the PC's image takes each frame's values as the
//   frame goes out, so a refused frame leaves the image as the controller holds it. A request word
//   (the signal-change word) goes out with the value the action sent, both ways.
// - A whole-image upload is sent as an upload of the image now with the entry's values in it (its
//   target); the caller's uploader sends it.

#include "ImageUpload.h"
#include "JournalEntry.h"
#include "UndoPolicy.h"

#include <QString>

namespace kelvane {

struct ControllerSession;

struct ReplayResult {
    bool done = false; // every frame went out (an upload: committed)
    ReplayBlock block = ReplayBlock::CanReplay; // set when nothing was tried
    QString action; // the entry's action
    int framesSent = 0; // frames the port took
    int framesTotal = 0;
    UploadResult upload; // a whole-image entry's upload
    QString message; // what happened, in a sentence or two
};

// Sends the frames of a settings or map entry back; stops at the first frame the port refuses.
ReplayResult sendEntryFrames(ControllerSession &session, const JournalEntry &entry, ReplayDirection direction);

// The image an undo (redo) of a whole-image entry uploads: `now` with the entry's before-values
// (after-values); word 0, the upload marker, is left as it is.
ImageBytes wholeImageTarget(const ImageBytes &now, const JournalEntry &entry, ReplayDirection direction);

} // namespace kelvane
