#pragma once
// What the change journal may take back or send again now, and how far "undo back to here"
// reaches from an entry of the history: plain logic on the undo and redo stacks, the PC's image of
// the controller and the state of the link. It sends nothing and says nothing in words (UndoTexts
// does).
//
// An entry of the history list is found in the stacks through this run's entries, not by its
// contents alone: entries alike in time, action and bytes (a change made twice within one
// millisecond, or by a script) are taken for this run's alike entries newest first, in the order the
// list shows them, so that each row stands for one stack item and "undo back to here" reaches the
// one the fitter chose.

#include "ChangeHistory.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvane {

enum class ReplayDirection : std::uint8_t { Undo, Redo };

// Why an undo or redo cannot be made now.
enum class ReplayBlock : std::uint8_t {
    CanReplay, // nothing stands in the way
    NothingToReplay, // nothing to take back (send again)
    NotConnected, // no controller
    ImageDiffers, // the controller holds other values than the entry left (found)
    OtherConnection, // the entry was sent on another connection (another controller, maybe)
    WritesHeld, // the dispatcher holds every write (the link is lost, or its image is being compared)
};

// The link as the session has it: what the policy looks at besides the stacks.
struct LinkFacts {
    bool connected = false;
    std::uint32_t connection = 0; // the connection now (0: none)
    ImageBytes image {}; // the PC's image of the controller
    bool writesHeld = false;
    std::string heldFor; // why the dispatcher holds the writes
};

// Whether the next undo (redo) can be made now.
ReplayBlock replayBlock(const ChangeHistory &history, ReplayDirection direction, const LinkFacts &link);

// Whether two entries are alike: the same time, action and bytes.
bool sameEntry(const JournalEntry &a, const JournalEntry &b);

// Where an entry of the history list stands: the entry of this run it is, and its place in the
// stacks.
struct StackPlace {
    enum class Stack : std::uint8_t { Neither, Undo, Redo };
    Stack stack = Stack::Neither;
    std::size_t index = 0; // in that stack, oldest first
    std::optional<std::size_t> run; // this run's entry it is (none: an entry of the records alone)
};

// The places of the listed entries (newest first, as the history shows them) among this run's
// entries (oldest first) and the stacks.
std::vector<StackPlace> placeInStacks(
    const std::vector<JournalEntry> &listed, const std::vector<JournalEntry> &runEntries, const ChangeHistory &history);

// Why "undo back to here" cannot reach an entry.
enum class NotUndoable : std::uint8_t {
    UndoneAlready, // on the redo stack
    Event, // an erase, a mode or an injector switch
    UndoOrRedo, // an undo or a redo itself
    CutOffUpload, // an upload that was cut off
    BeforeUnknown, // sent outside an action
    EarlierRun, // not an entry of this run
    OtherConnection, // sent on an earlier connection of this run
    OffTheList, // of this run and connection, but on neither stack
    NotConnected,
    WritesHeld,
    LaterOnOtherConnection, // a later entry on the way (`blocking`) was sent on another connection
    LaterChanged, // the controller no longer holds what a later entry on the way (`blocking`) sent
};

// How far "undo back to here" reaches for one entry: the undos it takes, or why it cannot be done.
struct UndoReach {
    int steps = 0; // undos that take the entry back, newest first; 0: it cannot be undone from here
    std::optional<NotUndoable> reason; // steps == 0: why
    QString blocking; // the action of the later entry that stands in the way
    QString why; // steps == 0: why, in a sentence (filled by the journal from the reason)
};

// The reach of the listed `entry` at `place` (a place whose stack item is no longer its entry
// reaches nothing). The undos are looked at as they would go, newest first, each against the image
// the ones before it would leave.
UndoReach undoReach(
    const ChangeHistory &history, const StackPlace &place, const JournalEntry &entry, const LinkFacts &link);

} // namespace kelvane
