/*
 * Connects the file menu's items and the reset item to the session's parameter-file and upload
 * functions, and tells the fitter how each went. Save writes the session's image into the
 * parameter folder, creating the folder and dating the name on the first save there. Load, restore
 * point and an accepted compare all end in loadFile, which runs the upload through upload().
 * upload pauses polling, shows the wait cursor, shows progress through a WindowUploadView and
 * notes any restore point in the visit. report() then turns the UploadResult into one message, and
 * m_last holds the latest load or reset.
 */
#include "FileMenu.h"

#include "AppState.h"
#include "BlockingGuards.h"
#include "CompareDialog.h"
#include "ImageCompare.h"
#include "ParameterFile.h"
#include "ReportItem.h"
#include "UserInteraction.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>

namespace kelvane {

QString datedFirstSaveName(const QString &chosenPath, const QDate &today)
{
    const QString name = QFileInfo(chosenPath).fileName();
    // The folder part keeps its trailing separator, so the pieces join back directly:
    // "/d/car.kvset" gives the folder "/d/" and the name "car.kvset".
    const QString folder = chosenPath.left(chosenPath.size() - name.size());
    const QString date = fileNameDate(today);
    // A leading dot starts a name, not an extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, or only a leading one as in ".kvset", puts the date at the end. Otherwise the date
    // goes before the last dot, so "a.b.kvset" keeps ".kvset" after the date.
    if (dot <= 0)
        return folder + name + date;
    return folder + name.left(dot) + date + name.mid(dot);
}

namespace {

// What an upload shows in the window: the progress bar ProgressBar1, the messages, the controls.
class WindowUploadView : public UploadView {
public:
    WindowUploadView(ConnectionView &display, QProgressBar &bar)
        : m_display(display)
        , m_bar(bar)
    {
    }
    void setProgress(int position, int maximum) override { m_display.setProgress(position, maximum); }
    // Each step adds one, held at the maximum, so extra steps leave the bar full rather than past
    // its end.
    void stepProgress() override { m_bar.setValue(std::min(m_bar.value() + 1, m_bar.maximum())); }
    void finishProgress() override
    {
        m_bar.setValue(m_bar.maximum());
        // The upload blocks the event loop, so the full bar is painted at once instead of waiting
        // for the loop.
        m_bar.repaint();
    }
    void showMessage(const std::string &text) override { m_display.showMessage(text); }
    void showImage() override { m_display.showImage(); }

private:
    ConnectionView &m_display;
    QProgressBar &m_bar;
};

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// The window is the parent, so this object is destroyed with it.
FileMenu::FileMenu(QWidget &window, const FileMenuItems &items, ConnectionView &display, QProgressBar &progress,
    QTimer &pollTimer, AppState &state, UserInteraction &user)
    : QObject(&window)
    , m_window(window)
    , m_display(display)
    , m_progress(progress)
    , m_pollTimer(pollTimer)
    , m_state(state)
    , m_user(user)
    , m_reset(items.reset)
{
    setObjectName(QStringLiteral("FileMenu"));
    today = [] { return QDate::currentDate(); };

    items.save->setEnabled(true);
    connect(items.save, &QAction::triggered, this, &FileMenu::savetodisk1Click);
    items.load->setEnabled(true);
    connect(items.load, &QAction::triggered, this, &FileMenu::loadtoECU1Click);
    m_reset->setEnabled(true);
    connect(m_reset, &QAction::triggered, this, &FileMenu::RESET1Click);
    // The two items of our own go before "exit".
    auto *restore = new QAction(QStringLiteral("restore point..."), items.file);
    restore->setObjectName(QStringLiteral("restorePoint1"));
    connect(restore, &QAction::triggered, this, &FileMenu::restorePoint1Click);
    auto *compare = new QAction(QStringLiteral("compare with ECU..."), items.file);
    compare->setObjectName(QStringLiteral("compareWithECU1"));
    connect(compare, &QAction::triggered, this, &FileMenu::compareWithECU1Click);
    // Each insert goes just before exit, so the menu ends as restore point, compare, report (added
    // by ReportItem), separator, exit.
    items.file->insertAction(items.exit, restore);
    items.file->insertAction(items.exit, compare);
    m_reportItem = new ReportItem(*items.file, items.exit, pollTimer, state, user);
    items.file->insertSeparator(items.exit);
}

QString FileMenu::startDirectory() const
{
    // The start directory is kept as an absolute path; the files are addressed from it, so the
    // process's current directory is left alone.
    return QString::fromStdString(m_state.startDirectory);
}

void FileMenu::savetodisk1Click()
{
    const QString start = startDirectory();
    const QString folder = parameterDirectory(start);
    // A first save in this start directory makes the parameter folder and dates the file's name.
    const bool firstSave = !QFileInfo(folder).isDir();
    if (firstSave && !QDir().mkpath(folder)) {
        m_user.message(QStringLiteral("The folder %1 could not be created.").arg(nativePath(folder)));
        return;
    }
    const QString chosen
        = m_user.chooseParameterFile({ FileDialogRequest::Mode::Save, QStringLiteral("save to disk"), folder });
    // An empty choice means the dialog was cancelled, and nothing is written.
    if (chosen.isEmpty())
        return;
    const QString path = firstSave ? datedFirstSaveName(chosen, today()) : chosen;
    QString error;
    if (!saveParameterFile(path, m_state.session.image.bytes, &error)) {
        m_user.message(QStringLiteral("The parameter file was not saved.\n%1").arg(error));
        return;
    }
    // Only a save that succeeded is noted in the visit.
    m_state.visit.note(records::EventKind::FileSaved, path);
}

void FileMenu::loadtoECU1Click()
{
    const QString path = m_user.chooseParameterFile(
        { FileDialogRequest::Mode::Open, QStringLiteral("load to ECU"), parameterDirectory(startDirectory()) });
    if (!path.isEmpty())
        loadFile(path);
}

void FileMenu::restorePoint1Click()
{
    const QString folder = restorePointDirectory(startDirectory());
    // Without the folder no restore point can exist, so the fitter is told where they will appear
    // instead of getting a dialog on a missing folder.
    if (!QFileInfo(folder).isDir()) {
        m_user.message(QStringLiteral("No restore point has been kept yet. Before every load to the ECU and every "
                                      "reset, the ECU's settings are kept in %1.")
                           .arg(nativePath(folder)));
        return;
    }
    const QString path = m_user.chooseParameterFile(
        { FileDialogRequest::Mode::Open, QStringLiteral("restore point - load to ECU"), folder });
    if (!path.isEmpty())
        loadFile(path);
}

void FileMenu::loadFile(const QString &path)
{
    // The result is kept in m_last whatever it is. The visit notes the load only when it
    // succeeded, and a message is shown in every case.
    m_last = upload([&](const UploadOptions &options, UploadView &view) {
        return loadParameterFile(m_state.session, path, options, view);
    });
    if (m_last.ok())
        m_state.visit.note(records::EventKind::FileLoaded, path);
    report(m_last, false, path);
}

// Unlike loadFile, nothing is reported or kept in m_last here.
UploadResult FileMenu::uploadImage(const ImageBytes &target, const std::string &action, const char *what)
{
    return upload([&](const UploadOptions &options, UploadView &view) {
        return uploadImageBytes(m_state.session, target, action, what, options, view);
    });
}

UploadResult FileMenu::upload(const std::function<UploadResult(const UploadOptions &, UploadView &)> &send)
{
    // The upload blocks the window: no polling tick in between, the wait cursor meanwhile.
    TimerPause pause(&m_pollTimer);
    // The pause and the cursor are scoped objects that last until the function returns, so they
    // cover the whole send.
    BusyCursor busy;
    WindowUploadView view(m_display, m_progress);
    UploadOptions options;
    options.startDirectory = startDirectory();
    const UploadResult result = send(options, view);
    // The visit keeps the restore point made before the upload.
    if (!result.restorePoint.isEmpty())
        m_state.visit.note(records::EventKind::RestorePoint, result.restorePoint);
    return result;
}

void FileMenu::RESET1Click()
{
    // The question is the item's caption ("RESET ECU", or what the language file made of it).
    const QString question = m_reset->text().remove(QLatin1Char('&'));
    if (!m_user.confirm(QString::fromStdString(m_state.texts.applicationTitle), question))
        return;
    m_last = upload([&](const UploadOptions &options, UploadView &view) {
        return resetToDefaults(m_state.session, options, view);
    });
    report(m_last, true, QString());
}

void FileMenu::report(const UploadResult &r, bool reset, const QString &file)
{
    const QString restore = r.restorePoint.isEmpty()
        ? QString()
        : QStringLiteral("\nThe ECU's settings from before are kept as a restore point:\n%1")
              .arg(nativePath(r.restorePoint));
    // The warning carries its own leading newline so it can be appended directly to either
    // message.
    const QString warning = r.warning.empty() ? QString() : QLatin1Char('\n') + QString::fromStdString(r.warning);
    switch (r.status) {
    case UploadStatus::Done:
        m_user.message((reset ? QStringLiteral("The ECU is reset to its factory settings.")
                              : QStringLiteral("%1 is loaded into the ECU.").arg(QFileInfo(file).fileName()))
                           .append(warning)
                           .append(restore));
        return;
    case UploadStatus::FileError:
        m_user.captionedMessage(QString::fromLatin1(FileErrorCaption),
            QString::fromLatin1(FileErrorText) + QLatin1Char('\n') + QString::fromStdString(r.message));
        return;
    // Here the warning is the whole message, shown without its leading newline; with no warning
    // nothing more is shown.
    case UploadStatus::NotConnected:
        // "no connection" / "No Connection" has been shown by the upload; the controls show the image.
        if (!warning.isEmpty())
            m_user.message(warning.mid(1));
        return;
    // Every other status reports the failure with the upload's message and the restore point, but
    // not the warning.
    default:
        m_user.message((reset ? QStringLiteral("The ECU was not reset: ")
                              : QStringLiteral("%1 was not loaded into the ECU: ").arg(QFileInfo(file).fileName()))
                           .append(QString::fromStdString(r.message))
                           .append(restore));
        return;
    }
}

void FileMenu::compareWithECU1Click()
{
    const QString path = m_user.chooseParameterFile(
        { FileDialogRequest::Mode::Open, QStringLiteral("compare with ECU"), parameterDirectory(startDirectory()) });
    if (path.isEmpty())
        return;
    ParameterFileData data;
    QString error;
    if (!readParameterFile(path, data, &error)) {
        m_user.captionedMessage(
            QString::fromLatin1(FileErrorCaption), QString::fromLatin1(FileErrorText) + QLatin1Char('\n') + error);
        return;
    }
    // The image a load would leave: a shorter file replaces only its own bytes.
    ParameterImage fromFile = m_state.session.image;
    // The file's bytes are laid over a copy of the session image, so the comparison leaves the
    // image the window shows untouched.
    applyParameterFile(data, fromFile.bytes);
    const ImageComparison comparison = compareImages(m_state.session.image, fromFile, m_state.session.timeBases);
    // The connected flag only changes the summary's wording; the comparison is with the session
    // image either way.
    CompareDialog dialog(&m_window, path, compareRows(comparison, &m_window), parameterFileLengthNote(path, data),
        m_state.session.conn.Connected);
    // An accepted dialog loads the same path, and loadFile reads the file again from disk.
    if (m_user.runDialog(dialog) == QDialog::Accepted)
        loadFile(path);
}

} // namespace kelvane
