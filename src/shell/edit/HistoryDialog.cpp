/*
 * Shows the change journal as a table and lets the fitter undo back to a chosen entry. refresh()
 * takes the entries from source, or from the whole journal, and drops repeats. It keeps m_entries,
 * m_places and the tree rows index-aligned, so a row number picks both an entry and its stack
 * place. Each row's state and the button's enabling come from ChangeJournal::undoReach for that
 * place. The click asks the fitter first, checks the reach again, and only then calls the undoTo
 * callback.
 */
#include "HistoryDialog.h"

#include "ChangeJournal.h"
#include "UserInteraction.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kelvane {

namespace {

// Empty only when both revisions are zero; otherwise both are printed, so sw 12 with hw 0 gives
// "sw 12, hw 0".
QString revisionsText(const JournalEntry &e)
{
    if (!e.softwareRevision && !e.hardwareRevision)
        return QString();
    return QStringLiteral("sw %1, hw %2").arg(e.softwareRevision).arg(e.hardwareRevision);
}

} // namespace

// A change with no before value prints as "setting: after". An entry with no changes gives an
// empty string.
QString changesText(const JournalEntry &e)
{
    QStringList parts;
    for (const ChangeLine &c : e.changes)
        parts << (c.before.isEmpty() ? QStringLiteral("%1: %2").arg(c.setting, c.after)
                                     : QStringLiteral("%1: %2 -> %3").arg(c.setting, c.before, c.after));
    return parts.join(QStringLiteral("; "));
}

HistoryDialog::HistoryDialog(
    QWidget &parent, ChangeJournal &journal, UserInteraction &user, std::function<bool(std::size_t)> undoTo)
    : QDialog(&parent)
    , m_journal(journal)
    , m_user(user)
    , m_undoTo(std::move(undoTo))
{
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(QStringLiteral("History"));
    auto *layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeHistory"));
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setHeaderLabels({ QStringLiteral("time"), QStringLiteral("action"), QStringLiteral("changes"),
        QStringLiteral("controller"), QStringLiteral("state") });
    // Only the changes column stretches; refresh sizes the other columns to their contents.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(m_tree);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("LabelHistoryNote"));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);
    m_why = new QLabel(this);
    m_why->setObjectName(QStringLiteral("LabelHistoryWhy"));
    m_why->setWordWrap(true);
    layout->addWidget(m_why);
    auto *buttons = new QDialogButtonBox(this);
    m_undoToHere = buttons->addButton(QStringLiteral("undo back to here"), QDialogButtonBox::ActionRole);
    m_undoToHere->setObjectName(QStringLiteral("ButtonUndoToHere"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("ButtonClose"));
    layout->addWidget(buttons);
    connect(m_undoToHere, &QPushButton::clicked, this, &HistoryDialog::ButtonUndoToHereClick);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &HistoryDialog::selectionChanged);
    resize(900, 420);
    refresh();
}

void HistoryDialog::refresh()
{
    const JournalReadResult read = source ? source() : m_journal.entries();
    m_entries.clear();
    for (const JournalEntry &e : read.entries)
        if (!isRepeat(e))
            m_entries.push_back(e);
    // Places are computed after repeats are dropped, so m_places[i] belongs to tree row i. The
    // tree is not sorted, which keeps that alignment.
    m_places = m_journal.placeInStacks(m_entries);
    m_tree->clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const JournalEntry &e = m_entries[i];
        auto *item = new QTreeWidgetItem(m_tree);
        item->setText(0, e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(1, actionWords ? actionWords(e.action) : e.action);
        item->setText(2, changesText(e));
        item->setToolTip(2, item->text(2));
        item->setText(3, revisionsText(e));
        const UndoReach r = reach(static_cast<int>(i));
        QString state;
        // Interrupted wins over the stack state. An entry neither undoable nor on the redo stack
        // gets a blank state.
        if (e.state == EntryState::Interrupted)
            state = QStringLiteral("interrupted");
        else if (r.steps > 0)
            state = QStringLiteral("can be undone");
        else if (m_places[i].stack == StackPlace::Stack::Redo)
            state = QStringLiteral("undone");
        item->setText(4, state);
        item->setToolTip(4, r.why);
    }
    for (int c : { 0, 1, 3, 4 })
        m_tree->resizeColumnToContents(c);
    QStringList notes;
    if (!m_journal.sink())
        notes << QStringLiteral("The changes are not kept in the car records in this run.");
    // While some appends failed, the empty-list note is left out, because memory still lists this
    // run's entries.
    if (m_journal.failedAppends() > 0)
        notes << QStringLiteral("%1 changes of this run could not be written to the journal in the car records; they "
                                "are listed from memory and will be missing from the records.")
                     .arg(m_journal.failedAppends());
    else if (m_entries.empty())
        notes << emptyNote;
    if (read.skippedLines > 0)
        notes << QStringLiteral("%1 damaged lines of the journal were left out.").arg(read.skippedLines);
    if (!read.error.isEmpty())
        notes << read.error;
    if (!m_journal.lastFileError().isEmpty())
        notes
            << QStringLiteral("The last change could not be written to the journal: %1").arg(m_journal.lastFileError());
    m_note->setText(notes.join(QLatin1Char('\n')));
    // The label disappears when no note applies.
    m_note->setVisible(!notes.isEmpty());
    // Clearing the tree dropped the selection, so the button and the reason text are worked out
    // again.
    selectionChanged();
}

UndoReach HistoryDialog::reach(int row) const
{
    // A row out of range, such as -1 when nothing is current, gives the empty UndoReach{}.
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return {};
    const auto at = static_cast<std::size_t>(row);
    return m_journal.undoReach(m_places[at], m_entries[at]);
}

int HistoryDialog::stepsTo(int row) const
{
    return reach(row).steps;
}

QString HistoryDialog::whyNot(int row) const
{
    return reach(row).why;
}

void HistoryDialog::selectionChanged()
{
    const QModelIndex current = m_tree->currentIndex();
    // The current index can stay valid after the item is deselected, so both checks are needed.
    const bool chosen = current.isValid() && m_tree->currentItem()->isSelected();
    const UndoReach r = chosen ? reach(current.row()) : UndoReach {};
    const QString why = r.why;
    m_undoToHere->setEnabled(chosen && r.steps > 0);
    m_why->setText(why.isEmpty() ? QString() : QStringLiteral("This entry cannot be undone from here. %1").arg(why));
    m_why->setVisible(!why.isEmpty());
}

void HistoryDialog::ButtonUndoToHereClick()
{
    // stepsTo does the range check, so a missing current row stops here.
    const int row = m_tree->currentIndex().row();
    const int steps = stepsTo(row);
    if (steps <= 0 || !m_undoTo)
        return;
    const auto at = static_cast<std::size_t>(row);
    // The entry and place are copied: the confirmation can let the journal change, and
    // journal.changed refreshes this dialog and rebuilds the vectors.
    const JournalEntry entry = m_entries[at];
    const StackPlace place = m_places[at];
    if (!m_user.confirm(QStringLiteral("History"), undoBackQuestion(steps, entry)))
        return;
    // The link may have changed while the question was open.
    const UndoReach now = m_journal.undoReach(place, entry);
    // Any change in the step count, either way, aborts without sending anything.
    if (now.steps != steps) {
        m_user.message(now.why.isEmpty()
                ? QStringLiteral("The history changed while the question was open: nothing was sent.")
                : QStringLiteral("This entry cannot be undone from here. %1").arg(now.why));
        refresh();
        return;
    }
    // The callback reports its own failures; its result is not used, and the refresh below shows
    // how far the undoing got.
    m_undoTo(place.index);
    refresh();
}

} // namespace kelvane
