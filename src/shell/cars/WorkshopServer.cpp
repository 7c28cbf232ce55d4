/*
 * Puts a "records" item under the options menu and a records label in the window's status line,
 * and keeps both in step with where the car records are kept. The constructor connects the item to
 * recordsPlace1Click, adds the hidden label and starts a timer that calls refresh every RefreshMs;
 * refresh reads the status from m_state.records, fills the label and its tooltip, shows or hides
 * the status line, and passes any notices to the user. recordsPlace1Click runs the place dialog
 * and saves the choice in the options file. It then reopens the records at once, leaves them for
 * the next start when a visit is active, or restores the old place if the new one fails to open.
 */
#include "WorkshopServer.h"

#include "AppState.h"
#include "RecordsLocation.h"
#include "RecordsPlaceDialog.h"
#include "UserInteraction.h"
#include "UserOptions.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

namespace kelvane {

namespace {

// Server addresses are shown as they are; local paths get the platform's separators, so on Windows
// a path with slashes shows with backslashes.
QString shown(const QString &place)
{
    return records::isServerAddress(place) ? place : QDir::toNativeSeparators(place);
}

} // namespace

// Only direct child labels count. isHidden is used rather than isVisible because isVisible is
// false for every label while the line itself is hidden, so the line could never come back.
void showStatusLineWhenItSaysSomething(QStatusBar &line)
{
    bool says = false;
    for (const QLabel *label : line.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        says = says || (!label->isHidden() && !label->text().isEmpty());
    line.setVisible(says);
}

// The window is the QObject parent, so this object is deleted with the window.
WorkshopServer::WorkshopServer(QMainWindow &window, QMenu &options, AppState &state, UserInteraction &user)
    : QObject(&window)
    , m_window(window)
    , m_state(state)
    , m_user(user)
{
    setObjectName(QStringLiteral("WorkshopServer"));
    m_place = new QAction(QStringLiteral("records: this laptop / workshop server..."), &options);
    m_place->setObjectName(QStringLiteral("RecordsPlace1"));
    options.addAction(m_place);
    connect(m_place, &QAction::triggered, this, &WorkshopServer::recordsPlace1Click);

    QStatusBar *line = window.statusBar();
    // A name already set elsewhere is kept; a name is only given when there is none.
    if (line->objectName().isEmpty())
        line->setObjectName(QStringLiteral("StatusBar1"));
    line->setSizeGripEnabled(false);
    m_label = new QLabel(line);
    m_label->setObjectName(QStringLiteral("LabelRecords"));
    // The label stays hidden until refresh finds records on a server; the next call then hides the
    // still-empty status line.
    m_label->hide();
    line->addPermanentWidget(m_label);
    showStatusLineWhenItSaysSomething(*line);

    m_timer = new QTimer(this);
    m_timer->setInterval(RefreshMs);
    connect(m_timer, &QTimer::timeout, this, &WorkshopServer::refresh);
    m_timer->start();
    // The first refresh runs at once rather than after the first 2000 ms tick.
    refresh();
}

void WorkshopServer::refresh()
{
    // While the records are not open, s stays default-constructed and the label is shown only if
    // its shared flag is set.
    records::RecordsStatus s;
    // Records still waiting to be opened say nothing yet: the window refreshes once it opens them.
    if (m_state.records.isOpen())
        s = m_state.records.status();
    const bool show = s.shared;
    if (show) {
        m_label->setText(s.line());
        QString tip = s.where;
        if (!s.problem.isEmpty())
            tip += QStringLiteral("\n") + s.problem;
        if (s.lastContact.isValid())
            tip += QStringLiteral("\nlast reached: %1")
                       .arg(QLocale().toString(s.lastContact.toLocalTime(), QLocale::ShortFormat));
        m_label->setToolTip(tip);
    }
    // isHidden() equal to show means the label is in the wrong state, so the status line is
    // checked again only when the label's visibility actually changes.
    if (m_label->isHidden() == show) {
        m_label->setVisible(show);
        showStatusLineWhenItSaysSomething(*m_window.statusBar());
    }
    // Every notice in this status goes into one message, one per line.
    if (!s.notices.isEmpty())
        m_user.message(QStringLiteral("The workshop's records:\n\n%1").arg(s.notices.join(QStringLiteral("\n"))));
}

void WorkshopServer::recordsPlace1Click()
{
    const QString path = m_state.optionsPath;
    const records::UserOptions before = records::readUserOptions(path);
    // The place they are at now is the place they were opened at.
    m_state.visit.openPending();
    // The dialog opens with the saved choice and the place the records are open at now.
    RecordsPlaceDialog dialog(&m_window, before.records, m_state.records.location());
    if (m_user.runDialog(dialog) != QDialog::Accepted)
        return;
    // Read again: only the place changes, whatever else was saved meanwhile.
    records::UserOptions options = records::readUserOptions(path);
    options.records = dialog.place();
    // An unchanged choice writes nothing and reopens nothing.
    if (options.records == before.records)
        return;
    QString error;
    if (!records::writeUserOptions(options, &error, path)) {
        m_user.message(QStringLiteral("The place of the car records was not saved: %1").arg(error));
        return;
    }
    // An empty choice means the default location. If that equals the place open now, the saved
    // choice changes and nothing is reopened.
    const QString place = options.records.isEmpty() ? records::CarRecords::defaultLocation() : options.records;
    const QString now = m_state.records.location();
    if (place == now)
        return;
    if (m_state.visit.active()) {
        m_user.message(QStringLiteral("The car records are kept at %1 from the next start of Kelvane; this "
                                      "visit stays where it began (%2).")
                           .arg(shown(place), shown(now)));
        return;
    }
    // On failure the previous place is reopened (when there was one), and the old choice is
    // written back with its error ignored. The refresh below runs after both success and failure.
    if (!m_state.visit.open(place, &error)) {
        // Back to the records of this run, and to the place they are at in the configuration.
        QString again;
        if (!now.isEmpty())
            m_state.visit.open(now, &again);
        options.records = before.records;
        records::writeUserOptions(options, nullptr, path);
        m_user.message(QStringLiteral("The car records at %1 cannot be used: %2\n\nThey stay at %3.")
                           .arg(shown(place), error, shown(now)));
    }
    refresh();
}

} // namespace kelvane
