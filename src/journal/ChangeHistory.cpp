/*
 * Keeps undo and redo stacks of journal entries for one connection and decides by byte comparison
 * whether the image still matches an entry. record() pushes undoable entries and empties redo.
 * undone() and redone() move the top item across once the caller reports a complete restore, and
 * mark it partial otherwise. adopt() relabels every item with a new connection id, while a
 * different id reaching record() clears both stacks.
 */
#include "ChangeHistory.h"

namespace kelvane {

bool imageHolds(const JournalEntry &e, const ImageBytes &image, Holds which)
{
    for (const TouchedByte &b : e.bytes) {
        // The first two bytes of a whole-image entry and all request bytes are never compared;
        // Either accepts a byte holding its before or its after value.
        if ((e.kind == EntryKind::WholeImage && b.offset < 2) || isRequestByte(b.offset))
            continue;
        const std::uint8_t held = image[static_cast<std::size_t>(b.offset)];
        const bool holds = which == Holds::After ? held == b.after
            : which == Holds::Before             ? held == b.before
                                                 : held == b.after || held == b.before;
        if (!holds)
            return false;
    }
    return true;
}

bool changedAnything(const JournalEntry &e)
{
    for (const TouchedByte &b : e.bytes)
        if (b.before != b.after && !isRequestByte(b.offset))
            return true;
    return false;
}

void ChangeHistory::record(const JournalEntry &e, std::size_t runIndex)
{
    // An interrupted whole-image write drops the whole history instead of being recorded.
    if (e.kind == EntryKind::WholeImage && e.state == EntryState::Interrupted) {
        clear();
        return;
    }
    // Events, entries with no known before value and entries that changed nothing but request
    // bytes are skipped.
    if (e.kind == EntryKind::Event || !e.beforeKnown || !changedAnything(e))
        return;
    if (e.connection != m_connection)
        clear();
    m_connection = e.connection;
    m_undo.push_back({ e, false, runIndex });
    m_redo.clear();
}

bool ChangeHistory::undoMatches(const ImageBytes &image) const
{
    const Item *i = nextUndo();
    return i && imageHolds(i->entry, image, i->undoable());
}

bool ChangeHistory::redoMatches(const ImageBytes &image) const
{
    const Item *i = nextRedo();
    return i && imageHolds(i->entry, image, i->redoable());
}

void ChangeHistory::undone(bool complete)
{
    if (m_undo.empty())
        return;
    // A partial undo leaves the item on top, marked partial, to be tried again.
    if (!complete) {
        m_undo.back().partial = true;
        return;
    }
    Item item = std::move(m_undo.back());
    m_undo.pop_back();
    item.partial = false;
    m_redo.push_back(std::move(item));
}

void ChangeHistory::redone(bool complete)
{
    if (m_redo.empty())
        return;
    if (!complete) {
        m_redo.back().partial = true;
        return;
    }
    Item item = std::move(m_redo.back());
    m_redo.pop_back();
    item.partial = false;
    m_undo.push_back(std::move(item));
}

void ChangeHistory::adopt(std::uint32_t id)
{
    for (std::vector<Item> *stack : { &m_undo, &m_redo })
        for (Item &i : *stack)
            i.entry.connection = id;
    m_connection = id;
}

void ChangeHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
}

} // namespace kelvane
