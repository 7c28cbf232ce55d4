#include "EditMenu.h"

#include "AppState.h"
#include "BlockingGuards.h"
#include "FileMenu.h"
#include "HistoryDialog.h"
#include "UserInteraction.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace kelvane {

EditMenu::EditMenu(QWidget &window, QMenu *after, FileMenu &files, ConnectionView &display, QTimer &pollTimer,
    AppState &state, UserInteraction &user)
    : QObject(&window)
    , m_window(window)
    , m_files(files)
    , m_display(display)
    , m_pollTimer(pollTimer)
    , m_state(state)
    , m_user(user)
{
    setObjectName(QStringLiteral("EditMenu"));
    auto *menu = new QMenu(QStringLiteral("edit"), &window);
    menu->setObjectName(QStringLiteral("edit1"));
    m_menu = menu;
    if (auto *main = qobject_cast<QMainWindow *>(&window)) {
        QMenuBar *bar = main->menuBar();
        const QList<QAction *> items = bar->actions();
        const int at = after ? static_cast<int>(items.indexOf(after->menuAction())) : -1;
        if (at >= 0 && at + 1 < items.size())
            bar->insertMenu(items.at(at + 1), menu);
        else
            bar->addMenu(menu);
    }
    m_undo = menu->addAction(QStringLiteral("Undo"));
    m_undo->setObjectName(QStringLiteral("undo1"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = menu->addAction(QStringLiteral("Redo"));
    m_redo->setObjectName(QStringLiteral("redo1"));
    m_redo->setShortcuts({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    menu->addSeparator();
    m_history = menu->addAction(QStringLiteral("History..."));
    m_history->setObjectName(QStringLiteral("history1"));
    // The items stay enabled: a disabled Ctrl+Z would reach a focused editor, whose own undo
    // would change the text of a control that writes to the controller.
    connect(m_undo, &QAction::triggered, this, &EditMenu::undo1Click);
    connect(m_redo, &QAction::triggered, this, &EditMenu::redo1Click);
    connect(m_history, &QAction::triggered, this, &EditMenu::history1Click);
    m_state.journal.changed = [this] { updateItems(); };
    // A change the journal could not keep on disk is told at once: a message the first time, the
    // status line after that (the change itself went out; History lists it from memory).
    m_state.journal.appendFailed = [this](const QString &error, int count) {
        if (count == 1) {
            m_user.message(QStringLiteral("The change was sent to the controller, but it could not be written to the "
                                          "journal:\n%1\n\nHistory lists this run's changes from memory; the "
                                          "journal on disk will miss them.")
                               .arg(error));
        } else if (auto *main = qobject_cast<QMainWindow *>(&m_window)) {
            main->statusBar()->showMessage(
                QStringLiteral("%1 changes not written to the journal: %2").arg(count).arg(error));
        }
    };
    updateItems();
}

void EditMenu::updateItems()
{
    m_undo->setText(undoText(m_state.journal.history(), true));
    m_redo->setText(undoText(m_state.journal.history(), false));
    if (m_dialog)
        m_dialog->refresh();
}

void EditMenu::undo1Click()
{
    replay(Replay::Undo, true);
}

void EditMenu::redo1Click()
{
    replay(Replay::Redo, true);
}

ChangeJournal::Uploader EditMenu::uploader()
{
    // A whole-image entry goes back through the window's upload, with its restore point and progress.
    return [this](const ImageBytes &target, const std::string &action, const char *what) {
        return m_files.uploadImage(target, action, what);
    };
}

bool EditMenu::replay(Replay which, bool quietWhenNothing)
{
    const TimerPause pause(&m_pollTimer);
    const BusyCursor busy;
    return finish(
        which == Replay::Undo ? m_state.journal.undo(uploader()) : m_state.journal.redo(uploader()), quietWhenNothing);
}

bool EditMenu::undoTo(std::size_t index)
{
    const TimerPause pause(&m_pollTimer);
    const BusyCursor busy;
    const ChangeJournal::UndoBack back = m_state.journal.undoTo(index, uploader());
    // The undos made before one that was refused are shown too; showing writes nothing.
    if (back.undone > 0 && back.last.block != ReplayBlock::CanReplay)
        m_display.showImage();
    return finish(back.last, false);
}

bool EditMenu::finish(const ReplayResult &r, bool quietWhenNothing)
{
    if (r.block == ReplayBlock::NothingToReplay) {
        if (quietWhenNothing)
            QApplication::beep();
        else
            m_user.message(r.message);
        return false;
    }
    if (r.block != ReplayBlock::CanReplay) {
        m_user.message(r.message);
        return false;
    }
    // A whole image was shown by its upload; frames sent back are shown here. Showing writes nothing.
    if (r.upload.wordsSent == 0)
        m_display.showImage();
    if (!r.done)
        m_user.message(r.message);
    updateItems();
    return r.done;
}

void EditMenu::history1Click()
{
    if (!m_dialog) {
        m_dialog
            = new HistoryDialog(m_window, m_state.journal, m_user, [this](std::size_t index) { return undoTo(index); });
    }
    m_dialog->source = historySource;
    m_dialog->actionWords = historyActionWords;
    m_dialog->setWindowTitle(historyTitle ? historyTitle() : QStringLiteral("History"));
    if (historyEmptyNote)
        m_dialog->emptyNote = historyEmptyNote();
    m_dialog->refresh();
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

} // namespace kelvane
