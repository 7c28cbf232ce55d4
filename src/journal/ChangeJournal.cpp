/*
 * Connects the session's write dispatcher to the undo stacks. The recorder, registered as an
 * observer of session.writes, hands each finished entry to onEntry(), which keeps it in
 * m_runEntries, appends it to the sink when one is set and stacks it in m_history. Undo and redo
 * go through replay(): it checks replayBlock() against the current link, then sends frames or a
 * whole image. m_replaying is set while that sending runs, so the entries it produces are listed
 * and written but never stacked. The changed callback fires after each entry, each connection and
 * each replay.
 */
#include "ChangeJournal.h"

#include "ControllerSession.h"
#include "JournalPolicy.h"

#include <algorithm>
#include <set>
#include <utility>

namespace kelvane {

ChangeJournal::ChangeJournal(ControllerSession &session)
    : m_s(session)
    , m_recorder(std::make_unique<JournalRecorder>([this](const JournalEntry &e) { onEntry(e); }, &session.conn))
{
    applyJournalPolicy(*m_recorder, session.timeBases);
    m_s.writes.addObserver(m_recorder.get());
}

ChangeJournal::~ChangeJournal()
{
    // This runs before m_recorder is destroyed, so the dispatcher is never left holding a freed
    // recorder whose callback points at this journal.
    m_s.writes.removeObserver(m_recorder.get());
}

JournalReadResult ChangeJournal::readFile() const
{
    return m_sink ? m_sink->readAll() : JournalReadResult {};
}

void ChangeJournal::onEntry(const JournalEntry &e)
{
    // Frames the port refused all of reached no controller: nothing changed there to record.
    bool anyTaken = false;
    for (const JournalFrame &f : e.frames)
        anyTaken = anyTaken || f.accepted;
    // During a replay an entry is kept even when every frame was refused, so an undo or redo that
    // got nothing through still shows in the journal.
    if (!anyTaken && !m_replaying)
        return;
    m_runEntries.push_back(e);
    if (m_sink) {
        QString error;
        if (m_sink->append(e, &error)) {
            m_fileError.clear();
        } else {
            m_fileError = error.isEmpty() ? QStringLiteral("The journal could not be written.") : error;
            ++m_failedAppends;
            if (appendFailed)
                appendFailed(m_fileError, m_failedAppends);
        }
    }
    // Only a whole-image entry touches the flag: an interrupted one sets it and any other state of
    // one clears it.
    if (e.kind == EntryKind::WholeImage)
        m_uploadInterrupted = e.state == EntryState::Interrupted;
    // The entry was just pushed, so its place among this run's entries is size() - 1.
    if (!m_replaying)
        m_history.record(e, m_runEntries.size() - 1);
    if (changed)
        changed();
}

JournalReadResult ChangeJournal::entries() const
{
    JournalReadResult r = readFile();
    // This run's own entries as they were made (with their connection), and those the disk did
    // not take; the disk's copies of them go.
    std::vector<JournalEntry> merged(m_runEntries.rbegin(), m_runEntries.rend());
    // The (milliseconds, action) pairs are a quick filter; sameEntry() decides only for sink
    // entries whose pair matches one of this run.
    std::set<std::pair<qint64, QString>> ofThisRun;
    for (const JournalEntry &e : m_runEntries)
        ofThisRun.insert({ e.time.toMSecsSinceEpoch(), e.action });
    for (JournalEntry &e : r.entries) {
        const bool known = ofThisRun.count({ e.time.toMSecsSinceEpoch(), e.action }) > 0
            && std::any_of(
                m_runEntries.begin(), m_runEntries.end(), [&](const JournalEntry &m) { return sameEntry(m, e); });
        if (!known)
            merged.push_back(std::move(e));
    }
    // Stable, so entries with equal times keep their order: this run's copies stay ahead of the
    // sink's at the same time.
    std::stable_sort(
        merged.begin(), merged.end(), [](const JournalEntry &a, const JournalEntry &b) { return a.time > b.time; });
    r.entries = std::move(merged);
    return r;
}

void ChangeJournal::connectionMade(bool sameController)
{
    // Same controller: the stacks carry over to the new connection id; otherwise both stacks are
    // emptied.
    if (sameController)
        m_history.adopt(m_s.conn.connectionId);
    else
        m_history.clear();
    if (changed)
        changed();
}

LinkFacts ChangeJournal::linkFacts() const
{
    LinkFacts link;
    link.connected = m_s.conn.Connected;
    link.connection = m_s.conn.connectionId;
    link.image = m_s.image.bytes;
    link.writesHeld = m_s.writes.held();
    link.heldFor = m_s.writes.heldFor();
    return link;
}

ReplayBlock ChangeJournal::undoBlock() const
{
    return replayBlock(m_history, ReplayDirection::Undo, linkFacts());
}

ReplayBlock ChangeJournal::redoBlock() const
{
    return replayBlock(m_history, ReplayDirection::Redo, linkFacts());
}

std::vector<StackPlace> ChangeJournal::placeInStacks(const std::vector<JournalEntry> &listed) const
{
    return kelvane::placeInStacks(listed, m_runEntries, m_history);
}

UndoReach ChangeJournal::undoReach(const StackPlace &place, const JournalEntry &entry) const
{
    const LinkFacts link = linkFacts();
    UndoReach r = kelvane::undoReach(m_history, place, entry, link);
    if (r.reason)
        r.why = notUndoableText(*r.reason, r.blocking, link.heldFor);
    return r;
}

UndoReach ChangeJournal::undoReach(const JournalEntry &entry) const
{
    return undoReach(placeInStacks({ entry }).front(), entry);
}

ReplayResult ChangeJournal::undo(const Uploader &uploader)
{
    return replay(ReplayDirection::Undo, uploader);
}

ReplayResult ChangeJournal::redo(const Uploader &uploader)
{
    return replay(ReplayDirection::Redo, uploader);
}

ChangeJournal::UndoBack ChangeJournal::undoTo(std::size_t index, const Uploader &uploader)
{
    UndoBack back;
    back.last.block = ReplayBlock::NothingToReplay;
    back.last.message = replayBlockText(ReplayBlock::NothingToReplay, ReplayDirection::Undo, QString(), {});
    // A completed undo moves one item to the redo stack, so with 5 stacked and index 2 up to three
    // undos run; a refused or partial one ends the loop.
    while (m_history.undoStack().size() > index) {
        back.last = undo(uploader);
        if (!back.last.done)
            break;
        ++back.undone;
    }
    return back;
}

ReplayResult ChangeJournal::replay(ReplayDirection direction, const Uploader &uploader)
{
    const bool undo = direction == ReplayDirection::Undo;
    ReplayResult r;
    const ChangeHistory::Item *item = undo ? m_history.nextUndo() : m_history.nextRedo();
    const LinkFacts link = linkFacts();
    r.block = replayBlock(m_history, direction, link);
    if (item)
        r.action = item->entry.action;
    // A blocked replay sends nothing and leaves both stacks as they were.
    if (r.block != ReplayBlock::CanReplay) {
        r.message = replayBlockText(r.block, direction, r.action, link.heldFor);
        return r;
    }

    // Copied, because undone() and redone() move the item between vectors and leave `item`
    // dangling.
    const JournalEntry entry = item->entry; // the stacks change under the replay's own entry
    m_replaying = true;
    if (entry.kind == EntryKind::WholeImage) {
        const ImageBytes target = wholeImageTarget(m_s.image.bytes, entry, direction);
        const std::string name = (undo ? "undo: " : "redo: ") + entry.action.toStdString();
        // With no uploader a default UploadResult stands for the upload.
        r.upload = uploader ? uploader(target, name, undo ? "undo" : "redo") : UploadResult {};
        r.framesTotal = ImageWordCount;
        r.framesSent = r.upload.wordsSent;
        r.done = r.upload.ok();
        r.message = uploadReplayText(direction, r.action, r.done, r.upload.message);
        // Nothing went out: the stacks are as they were.
        if (r.upload.wordsSent > 0 || r.done)
            undo ? m_history.undone(r.done) : m_history.redone(r.done);
    } else {
        // Unlike an upload, a frame replay updates the stacks whatever went out: complete moves
        // the item, anything else marks it partial.
        r = sendEntryFrames(m_s, entry, direction);
        undo ? m_history.undone(r.done) : m_history.redone(r.done);
    }
    m_replaying = false;
    if (changed)
        changed();
    return r;
}

} // namespace kelvane
