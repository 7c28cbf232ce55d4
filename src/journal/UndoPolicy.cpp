/*
 * Decides from the undo and redo stacks, the link facts and the PC's image whether the next undo
 * or redo may go, where each listed history row stands in the stacks, and how far "undo back to
 * here" reaches. placeInStacks maps listed rows to this run's entries and to stack items.
 * undoReach takes such a place, and when the place no longer names its stack item it falls back to
 * whyNotStacked for the reason. Nothing is sent or altered: each function only reads its
 * arguments.
 */
#include "UndoPolicy.h"

#include <map>

namespace kelvane {

// The checks go in a fixed order, so the first that fails is the one reported. An empty stack wins
// over a lost link, and a lost link over held writes; only an item sent on this connection is
// compared with the image.
ReplayBlock replayBlock(const ChangeHistory &history, ReplayDirection direction, const LinkFacts &link)
{
    const bool undo = direction == ReplayDirection::Undo;
    const ChangeHistory::Item *item = undo ? history.nextUndo() : history.nextRedo();
    if (!item)
        return ReplayBlock::NothingToReplay;
    if (!link.connected)
        return ReplayBlock::NotConnected;
    if (link.writesHeld)
        return ReplayBlock::WritesHeld;
    if (item->entry.connection != link.connection)
        return ReplayBlock::OtherConnection;
    const bool matches = undo ? history.undoMatches(link.image) : history.redoMatches(link.image);
    return matches ? ReplayBlock::CanReplay : ReplayBlock::ImageDiffers;
}

// Connection, kind and state are not compared, so entries alike in these three fields count as the
// same.
bool sameEntry(const JournalEntry &a, const JournalEntry &b)
{
    return a.time == b.time && a.action == b.action && a.bytes == b.bytes;
}

std::vector<StackPlace> placeInStacks(
    const std::vector<JournalEntry> &listed, const std::vector<JournalEntry> &runEntries, const ChangeHistory &history)
{
    // This run's entries by their time, newest first; each is claimed by one listed entry at most.
    std::multimap<qint64, std::size_t, std::greater<>> byTime;
    // The walk goes from the newest run entry down, and a multimap keeps equal keys in insertion
    // order. Together these put the newest of several alike entries of one millisecond first in
    // each equal range.
    for (std::size_t r = runEntries.size(); r-- > 0;)
        byTime.emplace(runEntries[r].time.toMSecsSinceEpoch(), r);
    // Keyed by run index. An index on both stacks keeps its redo place, because the redo loop runs
    // second.
    std::map<std::size_t, StackPlace> inStacks;
    const auto &undo = history.undoStack();
    const auto &redo = history.redoStack();
    for (std::size_t k = 0; k < undo.size(); ++k)
        inStacks[undo[k].runIndex] = { StackPlace::Stack::Undo, k, undo[k].runIndex };
    for (std::size_t k = 0; k < redo.size(); ++k)
        inStacks[redo[k].runIndex] = { StackPlace::Stack::Redo, k, redo[k].runIndex };

    // A listed entry that no run entry matches keeps the default place: Neither, with no run.
    // whyNotStacked reports that as EarlierRun unless one of its earlier checks fires.
    std::vector<StackPlace> out(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto [first, last] = byTime.equal_range(listed[i].time.toMSecsSinceEpoch());
        for (auto it = first; it != last; ++it) {
            if (!sameEntry(runEntries[it->second], listed[i]))
                continue;
            const std::size_t r = it->second;
            // Erasing the claimed entry makes the next alike listed row, which is older, take the
            // next older run entry. The break right after keeps the erased iterator from being
            // advanced.
            byTime.erase(it);
            const auto at = inStacks.find(r);
            // A run entry on neither stack still records its run index, so its reason becomes
            // OtherConnection or OffTheList rather than EarlierRun.
            out[i] = at != inStacks.end() ? at->second : StackPlace { StackPlace::Stack::Neither, 0, r };
            break;
        }
    }
    return out;
}

namespace {

// Every reach built here has steps 0; blocking is empty except for the two Later reasons.
UndoReach notUndoable(NotUndoable reason, const QString &blocking = QString())
{
    UndoReach r;
    r.reason = reason;
    r.blocking = blocking;
    return r;
}

// Why an entry on neither stack cannot be undone.
NotUndoable whyNotStacked(
    const ChangeHistory &history, const StackPlace &place, const JournalEntry &entry, const LinkFacts &link)
{
    // A redo-stack place is reported as undone before any property of the entry is looked at.
    // EarlierRun comes only after the entry is shown to be of a kind that could be undone at all.
    if (place.stack == StackPlace::Stack::Redo)
        return NotUndoable::UndoneAlready;
    if (entry.kind == EntryKind::Event)
        return NotUndoable::Event;
    if (entry.action.startsWith(QLatin1String("undo: ")) || entry.action.startsWith(QLatin1String("redo: ")))
        return NotUndoable::UndoOrRedo;
    if (entry.kind == EntryKind::WholeImage && entry.state == EntryState::Interrupted)
        return NotUndoable::CutOffUpload;
    if (!entry.beforeKnown)
        return NotUndoable::BeforeUnknown;
    if (!place.run)
        return NotUndoable::EarlierRun;
    // Both the current link and the history's own connection must match. This tells an entry of
    // this run sent before a reconnect apart from one that is merely off the list.
    if (entry.connection != link.connection || entry.connection != history.connection())
        return NotUndoable::OtherConnection;
    return NotUndoable::OffTheList;
}

} // namespace

UndoReach undoReach(
    const ChangeHistory &history, const StackPlace &place, const JournalEntry &entry, const LinkFacts &link)
{
    const std::vector<ChangeHistory::Item> &stack = history.undoStack();
    // A place taken before the stacks changed stands for nothing now.
    const bool stacked = place.stack == StackPlace::Stack::Undo && place.index < stack.size() && place.run
        && stack[place.index].runIndex == *place.run;
    // The run index check catches a place whose stack index now holds another item after undos,
    // redos or new changes.
    if (!stacked)
        return notUndoable(whyNotStacked(history, place, entry, link));
    if (!link.connected)
        return notUndoable(NotUndoable::NotConnected);
    if (link.writesHeld)
        return notUndoable(NotUndoable::WritesHeld);
    // The undos in the order they would go, each against the image the ones before it leave.
    ImageBytes image = link.image;
    // k runs from the top of the stack down to place.index inclusive: with five items and index 2
    // it checks items 4, 3 and 2. The image is a copy, so the link's image is untouched.
    for (std::size_t k = stack.size(); k-- > place.index;) {
        const ChangeHistory::Item &item = stack[k];
        if (item.entry.connection != link.connection)
            return notUndoable(NotUndoable::LaterOnOtherConnection, item.entry.action);
        // Each item is checked against the image the undos above it would leave. A later change
        // that no longer holds blocks the whole reach and names that change. Bytes below offset 2
        // of a whole-image entry and request bytes are not written back.
        if (!imageHolds(item.entry, image, item.undoable()))
            return notUndoable(NotUndoable::LaterChanged, item.entry.action);
        for (const TouchedByte &b : item.entry.bytes)
            if (!(item.entry.kind == EntryKind::WholeImage && b.offset < 2) && !isRequestByte(b.offset))
                image[static_cast<std::size_t>(b.offset)] = b.before;
    }
    UndoReach r;
    // Steps counts every item from the top down to the entry itself: five items and index 2 give
    // 3.
    r.steps = static_cast<int>(stack.size() - place.index);
    return r;
}

} // namespace kelvane
