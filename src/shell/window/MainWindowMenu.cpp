// The window's menu and switches: the menu bar with its items and shortcuts' handlers, the page
// keys, and the injector and fuel-mode switches of the pages and the side strip.
#include "MainWindow.h"

#include "AdjustmentPage.h"
#include "DiagnosticPage.h"
#include "InjectorRows.h"
#include "Injectors.h"
#include "MapPages.h"
#include "ReadingsPage.h"
#include "SideStrip.h"
#include "TAbColBitBtn.h"
#include "TAbLED.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

using namespace kelvane;

// Builds the menu bar: file, port, options and language menus plus a help item; the file items,
// the open-log item and the options menu are kept in members so that other objects can wire them
// after this runs.
void TForm1::buildMenu()
{
    // Adds an item to a menu and gives it an object name, so that the item can be found by name
    // later.
    auto action = [this](QMenu *menu, const char *name, const QString &text) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // Does the same for a menu of the menu bar.
    auto menu = [this](const char *name, const QString &title) {
        QMenu *m = menuBar()->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    QMenu *file = menu("File1", QStringLiteral("file"));
    // Parameter files and the reset: FileMenu wires them.
    m_fileItems.file = file;
    m_fileItems.save = action(file, "savetodisk1", QStringLiteral("save to disk"));
    m_fileItems.load = action(file, "loadtoECU1", QStringLiteral("load to ECU"));
    m_openLog = action(file, "openlog1", QStringLiteral("open log...")); // LogViewerMenu wires it
    m_fileItems.exit = action(file, "exit1", QStringLiteral("exit"));
    // Only exit is connected here; save, load and reset are kept in m_fileItems unconnected, for
    // FileMenu.
    connect(m_fileItems.exit, &QAction::triggered, this, &TForm1::exit1Click);

    QMenu *port = menu("port1", QStringLiteral("port"));
    F10autoconnect1 = action(port, "F10autoconnect1", QStringLiteral("[F10] autoconnect (COM1-16)"));
    connect(F10autoconnect1, &QAction::triggered, this, &TForm1::F10autoconnect1Click);

    QMenu *options = menu("options1", QStringLiteral("options"));
    m_optionsMenu = options; // CarsMenu adds "workshop..."
    F2readings1 = action(options, "F2readings1", QStringLiteral("[F2]readings"));
    F3parameters1 = action(options, "F3parameters1", QStringLiteral("[F3]parameters"));
    F4adjustment1 = action(options, "F4adjustment1", QStringLiteral("[F4]adjustment"));
    F5diagnostic1 = action(options, "F5diagnostic1", QStringLiteral("[F5]diagnostic"));
    F6mapping1 = action(options, "F6mapping1", QStringLiteral("[F6]mapping"));
    F7advancedmap1 = action(options, "F7advancedmap1", QStringLiteral("[F7]advanced map"));
    // The reset item sits in the options menu but is kept with the file items, so it is wired
    // together with them.
    m_fileItems.reset = action(options, "RESET1", QStringLiteral("RESET ECU"));
    petro1 = action(options, "petro1", QStringLiteral("-> petrol"));
    auto1 = action(options, "auto1", QStringLiteral("-> auto"));
    propane1 = action(options, "propane1", QStringLiteral("->propane"));
    connect(F2readings1, &QAction::triggered, this, &TForm1::F2readings1Click);
    connect(F3parameters1, &QAction::triggered, this, &TForm1::F3parameters1Click);
    connect(F4adjustment1, &QAction::triggered, this, &TForm1::F4adjustment1Click);
    connect(F5diagnostic1, &QAction::triggered, this, &TForm1::F5diagnostic1Click);
    connect(F6mapping1, &QAction::triggered, this, &TForm1::F6mapping1Click);
    connect(F7advancedmap1, &QAction::triggered, this, &TForm1::F7advancedmap1Click);
    // Each mode item's handler calls changesRefused() first, so while changes are held a click
    // sends no mode command.
    connect(petro1, &QAction::triggered, this, &TForm1::petro1Click);
    connect(auto1, &QAction::triggered, this, &TForm1::auto1Click);
    connect(propane1, &QAction::triggered, this, &TForm1::propane1Click);

    // LanguageMenu offers the choices and help.
    QMenu *language = menu("language1", QStringLiteral("language"));
    // Each language has an object name, its shown text and whether it is visible; a hidden
    // language still gets its item.
    const struct {
        const char *name;
        const char *text;
        bool visible;
    } languages[] = { { "English1", "English", true }, { "Polish1", "Polish", true }, { "Russian1", "Russian", false },
        { "Thai1", "Thai", false }, { "Lithuanian1", "Lithuanian", true }, { "German1", "German", true },
        { "Spain1", "Spain", true }, { "Slovakia1", "Slovakia", true } };
    for (const auto &l : languages) {
        QAction *a = action(language, l.name, QString::fromLatin1(l.text));
        a->setVisible(l.visible);
        // Every language item starts disabled here, visible or not.
        a->setEnabled(false);
    }
    QAction *help = menuBar()->addAction(QStringLiteral("help"));
    help->setObjectName(QStringLiteral("help1"));
    // Help is an item of the bar itself, not a menu, and also starts disabled.
    help->setEnabled(false);
}

// Connects each switch present in one column; index i is cylinder i + 1, e.g. the third slot (i =
// 2) calls the handler with 3. Empty slots are skipped, and the other switches keep their numbers.
void TForm1::connectSwitchColumn(const InjectorRows &rows, bool petrol)
{
    // What a click on the switch of cylinder n does.
    void (TForm1::*click)(int cylinder) = petrol ? &TForm1::AbColBitBtnEmuClick : &TForm1::AbColBitBtnGoffClick;
    // The handler is chosen once per column and copied into each switch's lambda.
    const auto &buttons = petrol ? rows.petrolSwitches : rows.gasSwitches;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (!buttons[i])
            continue;
        const int cylinder = static_cast<int>(i) + 1;
        // With this window as the lambda's context, the connection is dropped when the window is
        // destroyed.
        connect(buttons[i], &TAbColBitBtn::clicked, this, [this, click, cylinder] { (this->*click)(cylinder); });
    }
}

void TForm1::connectDiagnosticSwitches()
{
    // The diagnostic page has both columns, petrol and gas.
    connectSwitchColumn(m_diagnostic->injectorRows(), true);
    connectSwitchColumn(m_diagnostic->injectorRows(), false);
}

void TForm1::connectSwitches()
{
    // The injector switches of the readings page and the side strip (the diagnostic page's are
    // connected when it is built), then the mode buttons and the status lamp.
    connectSwitchColumn(m_readings->injectorRows(), true);
    // The side strip gets petrol switches only; the gas column is connected on the readings page
    // alone.
    connectSwitchColumn(m_strip->injectorRows(), true);
    connectSwitchColumn(m_readings->injectorRows(), false);
    // The strip's mode buttons share the menu items' handlers, so they are refused in the same way
    // while changes are held.
    connect(m_strip->petrolButton(), &TAbColBitBtn::clicked, this, &TForm1::AbColBitBtnPasBenzynaClick);
    connect(m_strip->autoButton(), &TAbColBitBtn::clicked, this, &TForm1::AbColBitBtnPasAutomatClick);
    connect(m_strip->gasButton(), &TAbColBitBtn::clicked, this, &TForm1::AbColBitBtnPasGazClick);
    connect(m_strip->statusLamp(), &TAbLED::clicked, this, &TForm1::AbLEDStatusClick);
}

// ---------------------------------------------------------------------------------------------------
// Navigation

void TForm1::F2readings1Click()
{
    // No buildPages() here: the readings page is built when the window opens.
    PageControl1->setCurrentIndex(0);
}
void TForm1::F3parameters1Click()
{
    // Until buildPages() has run the other pages are empty tabs; building first makes the selected
    // tab show its page.
    buildPages();
    PageControl1->setCurrentIndex(1);
}
void TForm1::F4adjustment1Click()
{
    buildPages();
    PageControl1->setCurrentIndex(2);
}
void TForm1::F5diagnostic1Click()
{
    buildPages();
    PageControl1->setCurrentIndex(3);
}
void TForm1::AbLEDStatusClick()
{
    // A click on the status lamp opens the diagnostic page.
    F5diagnostic1Click();
}

void TForm1::F6mapping1Click()
{
    buildPages();
    // Mapping is the adjustment page with its inner tab 0 and grid 0; F7 uses tab 1 and grid 1 of
    // the same page.
    PageControl1->setCurrentIndex(2);
    m_adjustment->pageControl()->setCurrentIndex(0);
    m_maps->focusGrid(0);
}

void TForm1::F7advancedmap1Click()
{
    buildPages();
    PageControl1->setCurrentIndex(2);
    m_adjustment->pageControl()->setCurrentIndex(1);
    m_maps->focusGrid(1);
}

// ---------------------------------------------------------------------------------------------------
// Injector and mode controls

void TForm1::AbColBitBtnEmuClick(int cylinder)
{
    // While writes are held, changesRefused() tells the fitter and returns true, so no toggle is
    // made.
    if (changesRefused())
        return;
    // The toggle is worked out from the live record and goes to the session's writes.
    togglePetrolInjector(m_state.session.live, m_state.session.writes, cylinder);
}

void TForm1::AbColBitBtnGoffClick(int cylinder)
{
    if (changesRefused())
        return;
    toggleGasInjector(m_state.session.live, m_state.session.writes, cylinder);
}

void TForm1::petro1Click()
{
    if (changesRefused())
        return;
    // The mode command goes through the same writes as the injector toggles.
    m_state.session.writes.command(ControllerCommand::ModePetrol);
}
void TForm1::auto1Click()
{
    if (changesRefused())
        return;
    m_state.session.writes.command(ControllerCommand::ModeAuto);
}
void TForm1::propane1Click()
{
    if (changesRefused())
        return;
    m_state.session.writes.command(ControllerCommand::ModeGas);
}
void TForm1::AbColBitBtnPasBenzynaClick()
{
    // The strip's petrol button and the menu item run the same path.
    petro1Click();
}
void TForm1::AbColBitBtnPasAutomatClick()
{
    auto1Click();
}
void TForm1::AbColBitBtnPasGazClick()
{
    propane1Click();
}
