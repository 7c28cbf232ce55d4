#pragma once
// Where the window keeps the car records, and how they stand: the item "records: this laptop /
// workshop server..." under "options" (the choice kept in the user's configuration, never a
// password: the server's password comes from ~/.pgpass or the file PGPASSFILE names), and, while
// the records are on a workshop's server, the status line's "records: up to date" or "records:
// offline, N waiting". What the server refused (details another laptop changed meanwhile, a plate
// another laptop added too) is told in a message as soon as it is known.
//
// A new place is taken at once when no visit is open; during a visit (a controller connected) it is
// kept for the next start, so that the visit stays where it began.

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QStatusBar;
class QTimer;

namespace kelvane {

class AppState;
class UserInteraction;

// Shows the window's status line while one of its labels says something, hides it otherwise.
void showStatusLineWhenItSaysSomething(QStatusBar &line);

class WorkshopServer : public QObject {
    Q_OBJECT
public:
    // Adds the item to `options` and the records' label to the window's status line.
    WorkshopServer(QMainWindow &window, QMenu &options, AppState &state, UserInteraction &user);

    QAction *placeAction() const { return m_place; }
    QLabel *statusLabel() const { return m_label; }
    // How often the status line is brought up to date (the records try a server out of reach every
    // minute on their own).
    static constexpr int RefreshMs = 2000;

public slots:
    void recordsPlace1Click();
    // Reads the records' status now: the label, and a message for what the server refused.
    void refresh();

private:
    QMainWindow &m_window;
    AppState &m_state;
    UserInteraction &m_user;
    QAction *m_place = nullptr;
    QLabel *m_label = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace kelvane
