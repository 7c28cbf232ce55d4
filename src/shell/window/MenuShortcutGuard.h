#pragma once
// Decides, for a key that is the shortcut of an enabled action of the window, whether the action or
// the focused widget gets it. Before the shortcut map sees a key, the focused widget may claim it (a
// ShortcutOverride event):
// - a text field (a line edit, alone or inside a spin edit or an editable combo box, a text edit)
//   keeps the keys it edits with: Ctrl+A selects its text instead of "-> auto", Ctrl+C/V/X copy, paste
//   and cut; Ctrl+Z and Ctrl+Y (Ctrl+Shift+Z) undo and redo its typing while it has typing of its own
//   to take back, and are the window's Undo and Redo when it has none. Keys it does not edit with
//   (Ctrl+P, Ctrl+L, F2 to F10) stay the window's;
// - any other widget (a combo box, a grid, a button) claims no shortcut of the window: the action runs.
// Other windows (dialogs, message boxes) are left alone.

#include <QObject>
#include <QPointer>

class QWidget;

namespace kelvane {

class MenuShortcutGuard : public QObject {
    Q_OBJECT
public:
    // Watches the application's events for `window`, and lives as long as the window.
    explicit MenuShortcutGuard(QWidget *window);
    ~MenuShortcutGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace kelvane
