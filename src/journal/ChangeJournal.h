#pragma once
// The change journal of a running program: it watches the session's write dispatcher, keeps every
// finished action in the sink the program gives it (the car records) and on the undo stack (ChangeHistory), and takes
// actions back or sends them again.
//
// Undo sends the before-values of the next entry, redo its after-values:
// - a settings change or a map operation as the same kind of byte and word frames it was made
//   with, in their order (each frame once), with the map resets it sent at their place; the PC's
//   image takes each frame's values as the frame goes out, so a refused frame leaves the image as
//   the controller holds it;
// - a whole-image upload through the upload path (a restore point, the 384 words, the marker and
//   the commit), by the caller's uploader.
// The undo or redo itself is written to the sink as an action of its own ("undo: ...",
// "redo: ..."), interrupted when a frame was refused; it does not go onto the stacks. A request
// word (the signal-change word) goes out with the value the action sent, both ways: taking a
// change of the speed signal source back is a change of it too.
//
// The stacks belong to one connection: connectionMade() empties them when a controller is
// connected anew, and an entry of another connection is never sent (OtherConnection).

#include "ChangeHistory.h"
#include "ImageUpload.h"
#include "JournalRecorder.h"
#include "JournalSink.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace kelvane {

struct ControllerSession;

// Why an undo or redo cannot be made now.
enum class ReplayBlock {
    None, // it can
    Nothing, // nothing to take back (send again)
    NotConnected, // no controller
    ImageDiffers, // the controller holds other values than the entry left (found)
    OtherConnection, // the entry was sent on another connection (another controller, maybe)
    WritesHeld, // the dispatcher holds every write (the link is lost, or its image is being compared)
};

// How far "undo back to here" reaches for one entry of the history: the undos it takes, or why it
// cannot be done.
struct UndoReach {
    int steps = 0; // undos that take the entry back, newest first; 0: it cannot be undone from here
    QString why; // steps == 0: why, in a sentence
};

struct ReplayResult {
    bool done = false; // every frame went out (an upload: committed)
    ReplayBlock block = ReplayBlock::None; // set when nothing was tried
    QString action; // the entry's action
    int framesSent = 0; // frames the port took
    int framesTotal = 0;
    UploadResult upload; // a whole-image entry's upload
    QString message; // what happened, in a sentence or two
};

class ChangeJournal {
public:
    // Sends a whole image (undo or redo of an upload): the window runs it with its progress bar and
    // polling pause. `action` names it in the journal, `what` its restore point.
    using Uploader = std::function<UploadResult(const ImageBytes &target, const std::string &action, const char *what)>;

    explicit ChangeJournal(ControllerSession &session);
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal &) = delete;
    ChangeJournal &operator=(const ChangeJournal &) = delete;

    // Where the entries are kept from now on (not owned; it must outlive the journal or be
    // replaced first); nullptr keeps them in memory only.
    void setSink(JournalSink *sink) { m_sink = sink; }
    JournalSink *sink() const { return m_sink; }
    // The message of the last append that failed (empty after one that worked).
    QString lastFileError() const { return m_fileError; }
    // Entries of this run that the sink did not take.
    int failedAppends() const { return m_failedAppends; }
    // Called when an entry could not be written, with the message and the count so far.
    std::function<void(const QString &error, int count)> appendFailed;
    // Every entry the sink holds, newest first.
    JournalReadResult readFile() const;
    // Every entry of the sink and every entry of this run (also those the sink did not take), newest
    // first; an entry of this run carries its connection.
    JournalReadResult entries() const;
    // This run's entries, oldest first.
    const std::vector<JournalEntry> &runEntries() const { return m_runEntries; }

    // A controller was connected (the scan, or a lost link found again). A new connection empties
    // the undo and redo stacks; `sameController` (a lost link whose image read found the very image
    // the program holds) keeps them for the new connection.
    void connectionMade(bool sameController);

    JournalRecorder &recorder() { return *m_recorder; }
    const ChangeHistory &history() const { return m_history; }

    // Called after every entry and every undo or redo (the menu names the next action).
    std::function<void()> changed;

    // Whether the last whole-image upload was cut off (frames refused) and none has been completed
    // since: the controller may hold a partly sent image.
    bool uploadInterrupted() const { return m_uploadInterrupted; }

    ReplayBlock undoBlock() const;
    ReplayBlock redoBlock() const;
    ReplayResult undo(const Uploader &uploader);
    ReplayResult redo(const Uploader &uploader);

    // "undo back to here" for an entry of entries(): how many undos, or why not. The undos are
    // looked at as they would go, newest first, against the image they would leave.
    UndoReach undoReach(const JournalEntry &entry) const;

private:
    void onEntry(const JournalEntry &entry);
    ReplayResult replay(bool undo, const Uploader &uploader);
    ReplayResult sendFrames(const JournalEntry &entry, bool undo);

    ControllerSession &m_s;
    std::unique_ptr<JournalRecorder> m_recorder;
    JournalSink *m_sink = nullptr;
    ChangeHistory m_history;
    QString m_fileError;
    int m_failedAppends = 0;
    std::vector<JournalEntry> m_runEntries;
    bool m_replaying = false;
    bool m_uploadInterrupted = false;
};

// "Undo main map: preset LOW FLOW" / "Redo ..." / "Undo" when there is nothing.
QString undoText(const ChangeHistory &history, bool undo);

// Whether two entries are one: the same time, action and bytes.
bool sameEntry(const JournalEntry &a, const JournalEntry &b);

// The question "undo back to here" asks before it sends anything: how many changes it takes back
// and the oldest of them.
QString undoBackQuestion(int steps, const JournalEntry &oldest);

} // namespace kelvane
