#pragma once
// The History dialog: the journal entries of the current car (every visit of it, or this visit's
// while no car is chosen) and of this run (also one the records did not take), newest first, with
// its time, action, the settings it changed in words, the controller's revisions and whether it
// went out whole; a value sent again as it was is no change and is not
// listed. An entry still on this connection's undo stack can be chosen and undone back to, after a
// question that names how many changes that takes back and the oldest: every later change is undone
// first, newest first, and the undoing stops at the first that cannot be done. An entry that cannot
// be undone says why (another connection, changed since, an event). Each row keeps its entry's
// place in the undo stack, so that undoing back to it is one call with that place.

#include "JournalEntry.h"
#include "JournalSink.h"
#include "UndoPolicy.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kelvane {

class ChangeJournal;
class UserInteraction;

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    // undoTo(index): undoes the undo stack's entries from `index` (0: the oldest) to the newest;
    // false when it stopped early.
    HistoryDialog(
        QWidget &parent, ChangeJournal &journal, UserInteraction &user, std::function<bool(std::size_t)> undoTo);

    // What the dialog lists (the current car's entries, newest first); unset: the whole journal.
    std::function<JournalReadResult()> source;
    // An entry's action in words ("AbNumSpinWzbogacenieGlowne" -> "Main enrichment"); unset: as stored.
    std::function<QString(const QString &action)> actionWords;
    // What the dialog says when it lists nothing.
    QString emptyNote = QStringLiteral("Nothing has been sent to a controller yet.");

    // Reads the journal again.
    void refresh();
    // How many undos take the listed entry `row` back (0: it cannot be undone from here).
    int stepsTo(int row) const;
    // Why the listed entry `row` cannot be undone from here (empty when it can).
    QString whyNot(int row) const;

public slots:
    void ButtonUndoToHereClick();

private:
    void selectionChanged();
    UndoReach reach(int row) const;

    ChangeJournal &m_journal;
    UserInteraction &m_user;
    std::function<bool(std::size_t)> m_undoTo;
    std::vector<JournalEntry> m_entries;
    std::vector<StackPlace> m_places; // each listed entry's place in the stacks
    QTreeWidget *m_tree = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_why = nullptr; // why the chosen entry cannot be undone
    QPushButton *m_undoToHere = nullptr;
};

// The text of a change column: "engine type: 4 cylinders -> 6 cylinders; ..." joined.
QString changesText(const JournalEntry &entry);

} // namespace kelvane
