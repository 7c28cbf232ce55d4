#pragma once
// The main window: the page control with its five pages on the left, the side strip on the right,
// the menu, the 35 ms polling timer and the handlers of the window, which forward to the pages and
// to the logic libraries.

#include "AppState.h"
#include "DisplayContext.h"
#include "FileMenu.h"
#include "LayoutRules.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QTabWidget;
class QTimer;

namespace kelvane {
class AdaptationPage;
class AdjustmentPage;
class CarsMenu;
class RecognitionBar;
class MapPages;
class FileMenu;
class EditMenu;
class LinkWatch;
class DiagnosticPage;
class ParametersPage;
class ReadingsPage;
class SideStrip;
class DataLoggerPage;
class InjectorRows;
class LogViewerMenu;
class PagesTrigger;
class LanguageMenu;
class SettingsWiring;
class UserInteraction;
class WorkshopServer;
} // namespace kelvane

class TForm1 : public QMainWindow, public kelvane::ConnectionView, public kelvane::PollingView {
    Q_OBJECT
public:
    // Messages, questions and dialogs of the window and its pages go to `user`.
    TForm1(kelvane::AppState &state, kelvane::UserInteraction &user, QWidget *parent = nullptr);
    ~TForm1() override;

    kelvane::AppState &state() { return m_state; }
    // The 35 ms polling timer; the program starts it once the window is built (tests tick by hand).
    QTimer *timer() const { return Timer1; }
    void startPolling();
    bool layoutFlag() const { return m_layoutFlag != 0; }
    // The window opens with the readings page built and the other pages as empty tabs; this builds
    // them (once; later calls return at once). It runs by itself just after the first frame is
    // shown, and before a key, a click, a tick or a connection reaches the window; code that needs
    // a control of another page before the window has been shown (a test) calls it first.
    void buildPages();
    bool pagesBuilt() const { return m_parameters != nullptr; }
    // Opens the car records the program noted to be opened later (CarVisit::openLater), if they
    // still wait, and shows how they stand. buildPages() does it, after the first frame.
    void openRecords();
    bool scanning() const { return m_scanning; }

    kelvane::UserInteraction &user() const { return m_user; }

    // ConnectionView
    void setCaption(const std::string &caption) override;
    void showMessage(const std::string &text) override;
    void setProgress(int position, int maximum) override;
    void showImage() override;

    // PollingView
    void showNotConnected() override;
    void showDecoded(const kelvane::DecodeResult &result) override;
    void showLinkLost() override;
    // The link is back and settled (or the watch ended): the readings are live, changes are taken.
    void showLinkBack();
    // Greys the readings (the side strip's, F2's) while they are not live, or shows them live again.
    void showStale(bool stale);
    // While `reason` is not empty, the settings, the map editing and the mode buttons take no change
    // and the status line says why; empty: they take changes again.
    void showChangesHeld(const QString &reason);
    // The reason shown while changes are held; empty when they are taken.
    QString changesHeldReason() const { return m_heldReason; }
    kelvane::LinkWatch *linkWatch() const { return m_linkWatch; }

    // The display steps of one decode, in their order.
    void DecodeLiveRecord(const kelvane::DecodeResult &result);

    // Position and size rules of the frame; FormCanResize tells whether a size is allowed.
    kelvane::layout::ResizeCheck FormCanResize(int newWidth, int newHeight) const;
    void FormResize();
    // Re-centres the window on its screen.
    void centreOnScreen();
    // Sets the outer size, frame included (the window opens at 809 x 650 outer).
    void resizeOuter(int width, int height);

    // Paints the readings page and the side strip now (for the benchmark).
    void repaintReadings();

    // The fuel-map editors (main map, axes, 2D map, temperature maps, mapping view, Form2).
    kelvane::MapPages *mapPages() const { return m_maps; }
    // The settings controls and their write-backs.
    kelvane::SettingsWiring *settingsWiring() const { return m_settings; }
    // The language menu and help.
    kelvane::LanguageMenu *languageMenu() const { return m_languages; }
    // The menu "cars", the recognition bar and the visit of the connected car.
    kelvane::CarsMenu *carsMenu() const { return m_cars; }
    kelvane::RecognitionBar *recognitionBar() const { return m_recognition; }
    kelvane::FileMenu *fileMenu() const { return m_files; }
    // The plate of the connected car, shown in the caption before the controller's name; empty
    // while no car is chosen.
    void setCarPlate(const QString &plate);
    // A controller was found (the scan, or a lost link found again with other settings) and its
    // image read: `found`, nothing when blocks of it were not delivered. A visit begins.
    void controllerFound(const std::optional<kelvane::ImageBytes> &found);

public slots:
    void FormCreate();
    void Timer1Timer();
    void F10autoconnect1Click();
    void F2readings1Click();
    void F3parameters1Click();
    void F4adjustment1Click();
    void F5diagnostic1Click();
    void F6mapping1Click();
    void F7advancedmap1Click();
    void exit1Click();
    void petro1Click();
    void auto1Click();
    void propane1Click();
    void AbColBitBtnPasBenzynaClick();
    void AbColBitBtnPasAutomatClick();
    void AbColBitBtnPasGazClick();
    void AbLEDStatusClick();

    // Petrol switches of the readings page, the side strip and the diagnostic page; gas switches of
    // the readings and diagnostic pages.
    void AbColBitBtnEmuClick(int cylinder);
    void AbColBitBtnGoffClick(int cylinder);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormClose();
    // Writes are held (a lost link, the controller's settings not yet compared): the fitter is told
    // and true is returned.
    bool changesRefused();
    // Undo and redo wait as every other change does.
    void guardUndoRedo();
    void buildMenu();
    void connectSwitches();
    // The petrol (or gas) switches of one column of injector rows to their handlers.
    void connectSwitchColumn(const kelvane::InjectorRows &rows, bool petrol);
    void connectDiagnosticSwitches();
    void placeRegions();
    // The flat-button look of a page control's tabs.
    static void styleTabs(QTabWidget &tabs);
    bool tabSheetShown(const QWidget *sheet) const;
    kelvane::DisplayContext displayContext() const;
    QSize frameExtra() const;

    kelvane::AppState &m_state;
    kelvane::UserInteraction &m_user;
    std::uint8_t m_layoutFlag = 0;
    bool m_inTick = false;
    bool m_scanning = false;
    bool m_closed = false;
    bool m_shownOnce = false;
    bool m_sizeChosen = false;
    QString m_heldReason;

    QTimer *Timer1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *m_frameArea = nullptr;
    kelvane::ReadingsPage *m_readings = nullptr;
    kelvane::ParametersPage *m_parameters = nullptr;
    kelvane::AdjustmentPage *m_adjustment = nullptr;
    kelvane::MapPages *m_maps = nullptr;
    kelvane::DiagnosticPage *m_diagnostic = nullptr;
    kelvane::AdaptationPage *m_adaptation = nullptr;
    kelvane::FileMenu *m_files = nullptr;
    kelvane::EditMenu *m_edit = nullptr;
    kelvane::LinkWatch *m_linkWatch = nullptr;
    kelvane::SideStrip *m_strip = nullptr;
    kelvane::DataLoggerPage *m_logger = nullptr;
    kelvane::LogViewerMenu *m_logViewer = nullptr;
    kelvane::LanguageMenu *m_languages = nullptr;
    kelvane::CarsMenu *m_cars = nullptr;
    kelvane::RecognitionBar *m_recognition = nullptr;
    kelvane::WorkshopServer *m_workshopServer = nullptr;
    QString m_caption; // the controller's caption, without the plate
    QString m_plate;
    kelvane::SettingsWiring *m_settings = nullptr;
    kelvane::PagesTrigger *m_pagesTrigger = nullptr; // until buildPages() has run

    kelvane::FileMenuItems m_fileItems;
    QAction *m_openLog = nullptr;
    QMenu *m_optionsMenu = nullptr;
    QAction *F10autoconnect1 = nullptr;
    QAction *F2readings1 = nullptr;
    QAction *F3parameters1 = nullptr;
    QAction *F4adjustment1 = nullptr;
    QAction *F5diagnostic1 = nullptr;
    QAction *F6mapping1 = nullptr;
    QAction *F7advancedmap1 = nullptr;
    QAction *petro1 = nullptr;
    QAction *auto1 = nullptr;
    QAction *propane1 = nullptr;
};
