#pragma once
// The undo and redo stacks of one program run. An entry can be taken back only while the
// controller still holds what it sent: the PC's image (read again after every reconnect) holds the
// entry's after-values in every byte it touched. Redo asks the same of the before-values.
//
// What goes on the stacks: settings changes, map operations and whole-image uploads whose image
// before is known and that changed at least one byte. An entry that changed nothing (a value sent
// again as it was) is only listed, so that a repeat on focus-out does not empty the redo stack.
// Events (erases, mode and injector switches) and writes outside an action are only listed. An
// interrupted whole-image upload empties both stacks: the controller holds a partly sent image,
// which the restore point, not an undo, takes back.

#include "JournalEntry.h"

#include <vector>

namespace kelvane {

// Which of an entry's values the image is asked to hold in every byte the entry touched.
enum class Holds : std::uint8_t {
    After, // what the entry sent
    Before, // what the controller held before it
    Either, // each byte one or the other (an undo or redo of it stopped half way)
};

// Whether the image holds the entry's values as asked. A whole-image entry leaves out word 0, which
// every upload sets to its marker; a request word is left out too.
bool imageHolds(const JournalEntry &entry, const ImageBytes &image, Holds which);

// Whether the entry changed at least one byte (a request word's is no change).
bool changedAnything(const JournalEntry &entry);

// Undo and redo belong to one connection: an entry is stacked with its connection, an entry of
// another connection empties both stacks first, and the journal empties them when a controller is
// connected anew (a lost link found again with the very same image keeps them: adopt()).

class ChangeHistory {
public:
    struct Item {
        JournalEntry entry;
        bool partial = false; // an undo or redo of it stopped half way
        std::size_t runIndex = 0; // the entry's place among the journal's entries of this run
        // What the image must hold for an undo of it; a redo asks the before-values the same way.
        Holds undoable() const { return partial ? Holds::Either : Holds::After; }
        Holds redoable() const { return partial ? Holds::Either : Holds::Before; }
    };

    // A finished user action (see above), the `runIndex`th entry of this run.
    void record(const JournalEntry &entry, std::size_t runIndex = 0);

    // The entry an undo (redo) would take back (send again), or null.
    const Item *nextUndo() const { return m_undo.empty() ? nullptr : &m_undo.back(); }
    const Item *nextRedo() const { return m_redo.empty() ? nullptr : &m_redo.back(); }
    bool undoMatches(const ImageBytes &image) const;
    bool redoMatches(const ImageBytes &image) const;

    // After an undo (redo) of the next entry: a complete one moves it to the other stack, an
    // incomplete one leaves it where it is, marked partial.
    void undone(bool complete);
    void redone(bool complete);

    // Oldest first; the last is the next undo.
    const std::vector<Item> &undoStack() const { return m_undo; }
    const std::vector<Item> &redoStack() const { return m_redo; }

    void clear();
    // The stacks go on with the connection `id` (the same controller found again).
    void adopt(std::uint32_t id);
    // The connection the stacked entries were sent on.
    std::uint32_t connection() const { return m_connection; }

private:
    std::vector<Item> m_undo;
    std::vector<Item> m_redo;
    std::uint32_t m_connection = 0;
};

} // namespace kelvane
