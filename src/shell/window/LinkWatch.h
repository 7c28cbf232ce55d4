#pragma once
// The window's side of a lost link. When polling reports the link lost, the side strip's lamp
// reads "link lost", the caption says so, the readings are greyed as stale (the scope stops, as it
// is fed only by decoded records), the controls that change the controller take nothing (the
// reason in the status line), a running adaptation stops and says why, and LinkRecovery looks for
// the controller: every second, and at once when the port's device node appears again (a watch on
// its folder). A controller found again is polled at once, so the readings are live again, while
// its image is read between the polls and compared with the one the window holds; until then the
// settings, the maps and the mode buttons wait ("checking the controller's settings…"). The same,
// everything is taken again; different (an upload cut by the pull, another tool), the fitter
// chooses what the controller is to hold, Enter and Escape keeping what it holds. An unattended
// run is never written to. Undo and redo go on only with the very same image. What follows the
// compare, the choices and the question are plain logic (ReconnectPolicy.h); this is the window's
// part: the timer, the device watch, what the window shows, the question asked and the choice
// carried out.

#include "LinkRecovery.h"
#include "ReconnectPolicy.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;
class TForm1;

namespace kelvane {

class AppState;
class FileMenu;
class UserInteraction;

class LinkWatch : public QObject {
    Q_OBJECT
public:
    // The window's parts that show the loss, the file menu that uploads, the program's state.
    LinkWatch(TForm1 &form, FileMenu &files, AppState &state, UserInteraction &user);
    ~LinkWatch() override;

    // Polling found the link lost (also while the compare runs: the search starts over).
    void linkLost();
    // The fitter connected by hand (F10): the watch ends.
    void stop();
    bool active() const { return m_recovery.active(); }
    LinkRecovery &recovery() { return m_recovery; }
    // After every polling tick, inside it: the compare's next image block between two polls.
    void afterPoll();
    // After the tick: once the compare is done, settles it (a question when the images differ; it
    // is asked outside the tick, so that the readings go on while it is open).
    void settleIfCompared();

public slots:
    // One attempt when due; `deviceBack` when the device node just appeared.
    void attempt(bool deviceBack = false);

private:
    void watchDevice();
    void unwatchDevice();
    // The controller is gone (again): caption, readings, held changes, the search.
    void showLost();
    // The compare is done: goes on, shows the controller's image or asks (ReconnectPolicy.h).
    void settle();
    // The question, while polling goes on; the choice that writes nothing when it goes unanswered.
    void newVisitUnlessInterrupted(bool uploadInterrupted);
    ReconnectChoice ask(bool uploadInterrupted);
    void carryOut(ReconnectChoice choice);
    void showControllersImage();
    void resume();

    TForm1 &m_form;
    FileMenu &m_files;
    AppState &m_state;
    UserInteraction &m_user;
    LinkRecovery m_recovery;
    QTimer *m_timer = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    QString m_device; // the lost port's device
    QString m_caption; // the caption before the loss
    bool m_settling = false; // the question is open
    // The window never held the whole image (blocks of the last read were rejected, or the pull
    // cut it): what the controller holds is taken without a question.
    bool m_imageIncomplete = false;
    QElapsedTimer m_clock;
};

} // namespace kelvane
