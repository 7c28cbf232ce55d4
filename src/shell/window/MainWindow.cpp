#include "MainWindow.h"

#include "AdaptationPage.h"
#include "AdjustmentPage.h"
#include "BlockingGuards.h"
#include "CarsMenu.h"
#include "DataLoggerPage.h"
#include "DiagnosticPage.h"
#include "EditMenu.h"
#include "FileMenu.h"
#include "InjectorRows.h"
#include "Injectors.h"
#include "LanguageMenu.h"
#include "LayoutRules.h"
#include "LinkWatch.h"
#include "LogViewerMenu.h"
#include "MapPages.h"
#include "MenuShortcutGuard.h"
#include "ObdPage.h"
#include "ParameterFile.h"
#include "ParametersPage.h"
#include "ReadingsPage.h"
#include "RecognitionBar.h"
#include "SettingsControls.h"
#include "SettingsWiring.h"
#include "SideStrip.h"
#include "TAbColBitBtn.h"
#include "TAbLED.h"
#include "UserInteraction.h"
#include "WheelGuard.h"
#include "WorkshopServer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using namespace kelvane;

namespace {

// The client area: the page control on the left, the strip on the right, placed by the window.
class FrameArea : public QWidget {
public:
    FrameArea(QWidget *parent, std::function<void()> onResize)
        : QWidget(parent)
        , m_onResize(std::move(onResize))
    {
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_onResize();
    }

private:
    std::function<void()> m_onResize;
};

} // namespace

namespace kelvane {

// Runs the window's buildPages(): just after its first frame (an event posted by its first paint, at
// low priority, comes once that paint is on the screen and the events waiting are done), or at once
// when a key, a click or the wheel is on its way to the window.
class PagesTrigger : public QObject {
public:
    explicit PagesTrigger(TForm1 &form)
        : QObject(&form)
        , m_form(form)
    {
        qApp->installEventFilter(this);
    }
    ~PagesTrigger() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != &m_form)
            return false;
        switch (event->type()) {
        case QEvent::Paint:
            // Posted behind everything else waiting: the paint is flushed to the screen first.
            if (!m_scheduled) {
                m_scheduled = true;
                QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            // buildPages() removes this filter; the event goes on to its widget.
            m_form.buildPages();
            return false;
        default:
            return false;
        }
    }

    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_form.buildPages();
        return true;
    }

private:
    TForm1 &m_form;
    bool m_scheduled = false;
};

} // namespace kelvane

TForm1::TForm1(AppState &state, UserInteraction &user, QWidget *parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_user(user)
{
    setObjectName(QStringLiteral("Form1"));
    m_frameArea = new FrameArea(this, [this] { placeRegions(); });
    setCentralWidget(m_frameArea);

    PageControl1 = new QTabWidget(m_frameArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    // The first screen: the readings page. The other pages stand as empty tabs with their names and
    // captions until buildPages() puts the pages in their place (just after the first frame, or
    // before anything needs them).
    m_readings = new ReadingsPage;
    PageControl1->addTab(m_readings, QStringLiteral("[F2]readings"));
    const std::pair<const char *, const char *> laterTabs[] = { { "TabSheet2", "[F3]parameters" },
        { "TabSheet3", "[F4]adjustment" }, { "TabSheet4", "[F5]diagnostic" }, { "TabSheet5", "adaptation" } };
    for (const auto &[name, caption] : laterTabs) {
        auto *placeholder = new QWidget;
        placeholder->setObjectName(QString::fromLatin1(name));
        PageControl1->addTab(placeholder, QString::fromLatin1(caption));
    }
    styleTabs(*PageControl1);

    m_strip = new SideStrip(m_frameArea);
    // Which car the connected controller belongs to: a bar above the pages, shown after a connect.
    m_recognition = new RecognitionBar(m_frameArea);
    connect(m_recognition, &RecognitionBar::heightChanged, this, [this] { placeRegions(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(PollIntervalMs);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    buildMenu();
    connectSwitches();
    // Parameter files, reset, error memory, OBD commands, service interval and adaptation.
    m_files = new FileMenu(*this, m_fileItems, *this, *m_strip->progressBar(), *Timer1, m_state, m_user);
    // Undo, redo and the history of what was sent to the controller.
    m_edit = new EditMenu(*this, m_fileItems.file, *m_files, *this, *Timer1, m_state, m_user);
    guardUndoRedo();
    // The car records: the menu "cars", the workshop's options and the visit of the connected car.
    m_cars = new CarsMenu(*this, m_edit->menu(), *m_optionsMenu, *m_recognition, *m_files, *m_edit, m_state, m_user);
    connect(m_cars, &CarsMenu::plateChanged, this, &TForm1::setCarPlate);
    // Where the records are kept ("records: this laptop / workshop server..." under "options") and,
    // on a workshop's server, how they stand in the status line.
    m_workshopServer = new WorkshopServer(*this, *m_optionsMenu, m_state, m_user);
    // A pulled cable: shown, and the controller looked for again.
    m_linkWatch = new LinkWatch(*this, *m_files, m_state, m_user);
    m_logViewer = new LogViewerMenu(
        *this, *m_openLog, { *m_readings, *m_strip, [this] { return m_scanning; } }, m_state, m_user);
    // The language items and help (the program loads the stored language once the window exists).
    m_languages = new LanguageMenu(*this, m_state);
    // A focused text field keeps the keys it edits with (Ctrl+A selects its text); everywhere else
    // the window's shortcuts win.
    new MenuShortcutGuard(this);
    // The wheel changes a settings control only while it holds the focus; elsewhere it scrolls.
    new WheelGuard(this);
    // The other pages are built once the first frame is on the screen, or at once when the fitter
    // (a key, a click) or the program (a tick, a connection) reaches for them earlier.
    m_pagesTrigger = new PagesTrigger(*this);

    FormCreate();
    resize(layout::DefaultWindowWidth, layout::DefaultWindowHeight);
    PageControl1->setCurrentIndex(0);
    centreOnScreen();
}

void TForm1::buildPages()
{
    if (m_parameters)
        return;
    if (m_pagesTrigger) {
        // It may be the caller (from inside its event filter): it goes when the event is done.
        qApp->removeEventFilter(m_pagesTrigger);
        m_pagesTrigger->deleteLater();
        m_pagesTrigger = nullptr;
    }
    m_parameters = new ParametersPage(m_state.texts);
    m_adjustment = new AdjustmentPage;
    m_diagnostic = new DiagnosticPage;
    m_adaptation = new AdaptationPage;
    // Each page takes its empty tab's place, with the caption the tab shows (a language may have
    // replaced it).
    const std::pair<QWidget *, int> pages[]
        = { { m_parameters, 1 }, { m_adjustment, 2 }, { m_diagnostic, 3 }, { m_adaptation, 4 } };
    for (const auto &[page, index] : pages) {
        QWidget *placeholder = PageControl1->widget(index);
        const QString caption = PageControl1->tabText(index);
        const bool enabled = PageControl1->isTabEnabled(index);
        PageControl1->removeTab(index);
        PageControl1->insertTab(index, page, caption);
        PageControl1->setTabEnabled(index, enabled);
        delete placeholder;
    }
    // The tabs of the pages and sub-pages are drawn as flat buttons. The style sheet goes on the tab
    // bars alone: on the page control it would reach every control of every page, and a widget
    // under a style sheet costs many times as much to build and to polish.
    for (QTabWidget *tabs : PageControl1->findChildren<QTabWidget *>())
        styleTabs(*tabs);

    m_maps = new MapPages(
        *this, { *m_adjustment, m_parameters->advancedGroup(3), m_parameters->advancedGroup(4) }, m_state, m_user);
    // A click on "[F6]mapping" or "[F7]advanced map" puts the focus in that page's grid, as F6 and F7 do.
    connect(m_adjustment->pageControl(), &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->currentWidget() == m_adjustment)
            m_maps->focusGrid(index);
    });
    connectDiagnosticSwitches();
    m_diagnostic->attach(m_state, *Timer1, m_user, m_parameters->advancedGroup(2),
        m_parameters->sectionTitle(m_parameters->advancedGroup(2)));
    m_adaptation->attach(m_state.adaptation, m_state.session, *this);
    m_adaptation->ended = [this](const QString &result) { m_state.visit.note(records::EventKind::Adaptation, result); };
    // Every settings control to its write-back, wherever its page built it.
    m_settings = new SettingsWiring(*this, m_state.session);
    // The data logger on its sub-page.
    m_logger = new DataLoggerPage(*this, *m_diagnostic->logsSelector(), m_state, m_user);
    // The language shown on the first screen reaches the new pages; the layout takes them in.
    m_languages->applyAgain();
    FormResize();
    // Nothing on the first screen needs the car records either: they are opened with the pages.
    openRecords();
}

void TForm1::openRecords()
{
    if (!m_state.visit.pending())
        return;
    m_state.visit.openPending();
    m_workshopServer->refresh();
}

void TForm1::styleTabs(QTabWidget &tabs)
{
    static const QString sheet = QStringLiteral(
        "QTabBar::tab { padding: 4px 12px; border: 1px solid #a0a0a0; border-radius: 3px; margin: 2px; "
        "background: #e8e8e8; }"
        "QTabBar::tab:selected { background: #ffffff; font-weight: bold; }");
    tabs.tabBar()->setStyleSheet(sheet);
}

void TForm1::startPolling()
{
    Timer1->start();
}

TForm1::~TForm1()
{
    if (!m_closed)
        FormClose();
}

// ---------------------------------------------------------------------------------------------------
// Lifecycle

void TForm1::FormCreate()
{
    // The product's name until a controller names itself in the caption.
    setCaption(m_state.texts.productCaption);
    // The parameter-file dialogs start in the "parametry" folder of the directory the program was
    // started in. (The language is loaded by the program once the window exists, so that its
    // messages reach whoever the program chose to tell them.)
    m_state.startDirectory = QDir::currentPath().toStdString();
    // The fitter's keys: F2 to F7 for the pages, F10 to connect, Ctrl+P/A/L for the fuel mode.
    F2readings1->setShortcut(QKeySequence(Qt::Key_F2));
    F3parameters1->setShortcut(QKeySequence(Qt::Key_F3));
    F4adjustment1->setShortcut(QKeySequence(Qt::Key_F4));
    F5diagnostic1->setShortcut(QKeySequence(Qt::Key_F5));
    F6mapping1->setShortcut(QKeySequence(Qt::Key_F6));
    F7advancedmap1->setShortcut(QKeySequence(Qt::Key_F7));
    F10autoconnect1->setShortcut(QKeySequence(Qt::Key_F10));
    petro1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    auto1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    propane1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Only now is everything a resize places built: from here on resizes lay the window out.
    m_layoutFlag = 1;
}

void TForm1::Timer1Timer()
{
    // A scan or a message box shown from inside a tick must not start another tick.
    if (m_inTick || m_scanning)
        return;
    {
        m_inTick = true;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset { m_inTick };
        m_state.session.polling.tick(*this);
        // After a reconnect the controller's image is read a block at a time between two polls.
        m_linkWatch->afterPoll();
    }
    // Its question, if the images differ, is asked outside the tick: the readings go on meanwhile.
    m_linkWatch->settleIfCompared();
}

bool TForm1::changesRefused()
{
    if (!m_state.session.writes.held())
        return false;
    const QString reason = QString::fromStdString(m_state.session.writes.heldFor());
    showChangesHeld(reason);
    QApplication::beep();
    return true;
}

void TForm1::guardUndoRedo()
{
    // The menu's items stay enabled (see EditMenu); while changes wait they are refused with the
    // reason instead of being sent into a held dispatcher.
    const struct {
        QAction *action;
        void (EditMenu::*slot)();
        const char *verb;
    } items[] = { { m_edit->undoAction(), &EditMenu::undo1Click, "Undo" },
        { m_edit->redoAction(), &EditMenu::redo1Click, "Redo" } };
    for (const auto &item : items) {
        disconnect(item.action, &QAction::triggered, m_edit, item.slot);
        connect(item.action, &QAction::triggered, this, [this, item] {
            if (m_state.session.writes.held()) {
                m_user.message(
                    QStringLiteral("%1 waits: %2")
                        .arg(QLatin1String(item.verb), QString::fromStdString(m_state.session.writes.heldFor())));
                return;
            }
            (m_edit->*item.slot)();
        });
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void TForm1::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // A number the fitter typed and did not confirm yet goes out while the link is still open.
    if (m_settings)
        m_settings->takeTypedValue();
    // The pages are going: no resize may lay them out any more.
    m_layoutFlag = 0;
    // A running recording is written while its rows are still there.
    if (m_logger)
        m_logger->formClose();
    // No tick may reach for the line once it is closed.
    Timer1->stop();
    // The visit ends with the image the controller holds.
    m_cars->connectionEnding();
    m_state.session.connection.Disconnect();
}

void TForm1::exit1Click()
{
    close();
}

// ---------------------------------------------------------------------------------------------------
// Connection

void TForm1::F10autoconnect1Click()
{
    buildPages();
    // The scan blocks the window; the timer stays stopped so that no tick runs in between, and the
    // wait cursor shows the fitter why the window does not answer. Both are undone however the
    // scan ends.
    struct ScanScope {
        TForm1 &form;
        bool timerWasActive;
        BusyCursor busy;
        explicit ScanScope(TForm1 &f)
            : form(f)
            , timerWasActive(f.Timer1->isActive())
        {
            form.Timer1->stop();
            form.m_scanning = true;
        }
        ~ScanScope()
        {
            form.m_scanning = false;
            if (timerWasActive && !form.m_closed)
                form.Timer1->start();
        }
    } scope(*this);
    // A scan by hand ends a search for a lost link, and the visit of the controller connected so far.
    m_linkWatch->stop();
    m_cars->connectionEnding();
    if (!m_state.session.ports.hasExplicitMappings())
        m_state.session.ports.refresh();
    const ScanOutcome outcome = m_state.session.connection.autoconnect(*this);
    if (outcome.result == ScanResult::Found) {
        // A new connection, maybe to another car: what was sent before is never taken back on it.
        m_state.journal.connectionMade(false);
        m_diagnostic->newConnection();
        // The visit begins with the image as found, and the bar says which car it is.
        std::optional<ImageBytes> found;
        if (m_state.session.connection.rejectedBlocks().empty())
            found = m_state.session.image.bytes;
        controllerFound(found);
    }
    // A device the fitter may not open answers nothing: say whose it is and how to get at it.
    std::string advice;
    for (const std::string &problem : outcome.accessProblems)
        advice += (advice.empty() ? "" : "\n\n") + problem;
    if (!advice.empty())
        showMessage(advice);
}

void TForm1::setCaption(const std::string &caption)
{
    m_caption = QString::fromStdString(caption);
    setWindowTitle(m_plate.isEmpty() ? m_caption : QStringLiteral("%1 - %2").arg(m_plate, m_caption));
}

void TForm1::setCarPlate(const QString &plate)
{
    m_plate = plate;
    if (m_caption.isEmpty())
        m_caption = windowTitle();
    setCaption(m_caption.toStdString());
}

void TForm1::controllerFound(const std::optional<ImageBytes> &found)
{
    m_cars->connected(found);
}

void TForm1::showMessage(const std::string &text)
{
    m_user.message(QString::fromStdString(text));
}

void TForm1::setProgress(int position, int maximum)
{
    QProgressBar *bar = m_strip->progressBar();
    bar->setMaximum(maximum);
    bar->setValue(position);
    // The scan blocks the event loop: paint the bar now so the fitter sees it move.
    bar->repaint();
}

void TForm1::showImage()
{
    buildPages();
    // Every settings control, the feature gates by revision and the lambda bar ranges.
    m_settings->ShowImage();
    // The fuel maps, their axes and the temperature maps.
    m_maps->showMaps();
}
