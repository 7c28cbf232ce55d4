#pragma once
// The menu "cars" and the window's side of the car records: "this car..." (the details of the
// connected car, editable), "records..." (Ctrl+K, the records dialog) and, under "options",
// "workshop..." (the workshop's name and address every report prints). It begins the visit when a
// controller's image has been read, shows the recognition bar, gives the visit its car when the
// fitter chooses one (the caption then shows the plate), keeps the image as last known after the
// changes and ends the visit when the connection ends. From a visit in the records it compares,
// loads (through the window's upload, after a restore point), saves as a file or opens the report.

#include "CarRecords.h"
#include "LanguageFile.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QAction;
class QMainWindow;
class QMenu;
class QTimer;

namespace kelvane {

class AppState;
class EditMenu;
class FileMenu;
class RecognitionBar;
class RecordsDialog;
class UserInteraction;

class CarsMenu : public QObject {
    Q_OBJECT
public:
    // Adds "cars" to the window's menu bar after `after`, "workshop..." to `options`.
    CarsMenu(QMainWindow &window, QMenu *after, QMenu &options, RecognitionBar &bar, FileMenu &files, EditMenu &edit,
        AppState &state, UserInteraction &user);

    QAction *thisCarAction() const { return m_thisCar; }
    QAction *recordsAction() const { return m_records; }
    QAction *workshopAction() const { return m_workshop; }
    RecordsDialog *recordsDialog() const;
    // The folder the window's executable lies in (where lang/ is looked for after the start directory).
    QString exeDir;
    // Where an opened report's PDF is written for the desktop's viewer; the temporary folder's
    // "kelvane-reports" unless a test says otherwise.
    QString reportFolder;

    // A controller was found and its image read (`found`; nothing when it was not read whole): the
    // visit begins and the bar says which car it is.
    void connected(const std::optional<ImageBytes> &found);
    // The connection ends (F10, the program closes): the visit ends with the controller's image.
    void connectionEnding();
    // The image the controller holds is kept as the visit's last known now (else a moment after a change).
    void keepLastKnownNow();

public slots:
    void thisCar1Click();
    void records1Click();
    void workshop1Click();

    // The recognition bar's answers.
    void chooseProposedCar();
    void chooseNewCar();
    void chooseOtherCar();
    void notNow();

    // A visit of the records.
    void compareVisit(const QString &visitId);
    void loadVisit(const QString &visitId);
    void saveVisit(const QString &visitId);
    void openReport(const QString &reportId, const QString &fileName = QString());
    void assignCurrentTo(const QString &carId);
    void assignVisit(const QString &visitId);
    void editCar(const QString &carId);
    void newCarInRecords();

signals:
    // The car of the connected controller is chosen (its plate), or none is any more (empty).
    void plateChanged(const QString &plate);

private:
    bool recordsUsable();
    // The texts of the language the window shows (lan.txt), for the changes in words.
    LanguageTexts windowLanguage() const;
    // The car dialog for `car`; the car as stored when the fitter saved it.
    std::optional<records::CarDetails> runCarDialog(const records::CarDetails &car);
    void visitChanged();
    void showRecognition();
    // "WX 12345, 12 May 2026" for a visit; the visit's image (as left, else as found).
    QString visitName(const records::Visit &visit);
    std::optional<ImageBytes> imageOf(const QString &visitId, records::Visit *visit);
    bool upload(const ImageBytes &image, const QString &name);
    void refreshDialog();

    QMainWindow &m_window;
    RecognitionBar &m_bar;
    FileMenu &m_files;
    EditMenu &m_edit;
    AppState &m_state;
    UserInteraction &m_user;
    QAction *m_thisCar = nullptr;
    QAction *m_records = nullptr;
    QAction *m_workshop = nullptr;
    QTimer *m_lastKnown = nullptr;
    QPointer<RecordsDialog> m_dialog;
    QString m_shownPlate;
    LanguageTexts m_historyTexts; // the window's language as History last read its entries
};

} // namespace kelvane
