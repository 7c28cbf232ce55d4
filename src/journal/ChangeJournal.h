#pragma once
// The change journal of a running program: it watches the session's write dispatcher, keeps every
// finished action in the sink the program gives it (the car records) and on the undo stack
// (ChangeHistory), and takes actions back or sends them again (EntryReplay: frames back in their
// order, or a whole image through the caller's uploader). What may be replayed now, and how far
// "undo back to here" reaches, is UndoPolicy's; the words are UndoTexts'.
//
// The undo or redo itself is written to the sink as an action of its own ("undo: ...",
// "redo: ..."), interrupted when a frame was refused; it does not go onto the stacks.
//
// The stacks belong to one connection: connectionMade() empties them when a controller is
// connected anew, and an entry of another connection is never sent (OtherConnection).

#include "ChangeHistory.h"
#include "EntryReplay.h"
#include "ImageUpload.h"
#include "JournalRecorder.h"
#include "JournalSink.h"
#include "UndoPolicy.h"
#include "UndoTexts.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace kelvane {

struct ControllerSession;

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

    // The link as the policy sees it now.
    LinkFacts linkFacts() const;
    // Where the listed entries (newest first, as entries() or the car records give them) stand in
    // the stacks.
    std::vector<StackPlace> placeInStacks(const std::vector<JournalEntry> &listed) const;
    // "undo back to here" for a listed entry at its place: how many undos, or why not (in words too).
    UndoReach undoReach(const StackPlace &place, const JournalEntry &entry) const;
    // The same for one entry of entries() found on its own (the newest of this run's alike entries).
    UndoReach undoReach(const JournalEntry &entry) const;

    // What "undo back to here" did: the undos made in full and the last one tried.
    struct UndoBack {
        int undone = 0;
        ReplayResult last;
    };
    // Undoes the entries of the undo stack from `index` (0: the oldest) to the newest, newest first,
    // until `index` entries are left on it, as QUndoStack::setIndex does; it stops at the first undo
    // that is refused or does not go out in full, with the message an Undo would give.
    UndoBack undoTo(std::size_t index, const Uploader &uploader);

private:
    void onEntry(const JournalEntry &entry);
    ReplayResult replay(ReplayDirection direction, const Uploader &uploader);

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

} // namespace kelvane
