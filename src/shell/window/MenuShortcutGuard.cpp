#include "MenuShortcutGuard.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace kelvane {

namespace {

// What a text field can take back of its own typing.
struct TextHistory {
    bool undo = false;
    bool redo = false;
    bool editable = false;
};

// The line edit that edits the text of `w`: the widget itself, the editor of a spin edit (which keeps
// the focus and hands it the keys) or of an editable combo box.
const QLineEdit *lineEditOf(const QWidget *w)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit;
    if (qobject_cast<const QAbstractSpinBox *>(w))
        return w->findChild<const QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

// True for a text field; `history` says what it can undo and redo.
bool isTextField(const QWidget *w, TextHistory &history)
{
    if (const QLineEdit *edit = lineEditOf(w)) {
        history = { !edit->isReadOnly() && edit->isUndoAvailable(), !edit->isReadOnly() && edit->isRedoAvailable(),
            !edit->isReadOnly() };
        return true;
    }
    const QTextDocument *document = nullptr;
    bool readOnly = true;
    if (const auto *text = qobject_cast<const QTextEdit *>(w)) {
        document = text->document();
        readOnly = text->isReadOnly();
    } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w)) {
        document = plain->document();
        readOnly = plain->isReadOnly();
    }
    if (!document)
        return false;
    history = { !readOnly && document->isUndoAvailable(), !readOnly && document->isRedoAvailable(), !readOnly };
    return true;
}

} // namespace

MenuShortcutGuard::MenuShortcutGuard(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

MenuShortcutGuard::~MenuShortcutGuard()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool MenuShortcutGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !m_window || !watched->isWidgetType())
        return false;
    const auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(key->keyCombination());
    bool windowKey = false;
    for (const QAction *action : m_window->findChildren<QAction *>())
        windowKey = windowKey || (action->isEnabled() && action->shortcuts().contains(pressed));
    if (!windowKey)
        return false;
    TextHistory history;
    if (isTextField(widget, history)) {
        // Undo and redo belong to the field while it has typing of its own to take back.
        const bool undoKey = key->matches(QKeySequence::Undo);
        const bool redoKey = key->matches(QKeySequence::Redo);
        // Deleting to the end of the line (Ctrl+K) is an editing key Qt leaves to shortcuts: an
        // editable field keeps it all the same.
        if (history.editable && key->matches(QKeySequence::DeleteEndOfLine)) {
            event->accept();
            return true;
        }
        if ((!undoKey || history.undo) && (!redoKey || history.redo))
            return false; // the field claims the keys it edits with and leaves the others
    }
    // Nobody overrides it: the shortcut map gets the key and triggers the action.
    event->ignore();
    return true;
}

} // namespace kelvane
