/*
 * Stands in for a person in a run nobody watches. Messages, exceptions and the questions nobody
 * can answer go to the stored report function. Each question comes back as Cancel, no choice, an
 * empty path or a rejected dialog, except ask(), which answers yes. scheduleScreenshot chains two
 * single-shot timers on the form: the first autoconnects, and the second grabs and saves the
 * window. Each path through the second timer calls done once with a ScreenshotStatus.
 */
#include "Unattended.h"

#include "MainWindow.h"

#include <QDesktopServices>
#include <QDialog>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace kelvane {

void UnattendedUser::message(const QString &text)
{
    m_report(text);
}

void UnattendedUser::captionedMessage(const QString &caption, const QString &text)
{
    m_report(caption + QStringLiteral(": ") + text);
}

// The answer is false whatever okByDefault says, so a caller's default never turns into an OK.
bool UnattendedUser::confirm(const QString &, const QString &text, bool)
{
    // Nobody is there to answer: report the question and take it as Cancel.
    m_report(text + QStringLiteral(" (not confirmed in an unattended run)"));
    return false;
}

// Answers yes without writing anything to the report.
bool UnattendedUser::ask(const QString &, const QString &)
{
    // Only a click asks these (drop the kept recording?): the click that came is the answer.
    return true;
}

// -1 is outside every choice list, so a caller that checks the index sends nothing.
int UnattendedUser::choose(const QString &, const QString &text, const QStringList &, int)
{
    m_report(text + QStringLiteral(" (no choice in an unattended run: nothing was sent)"));
    return -1;
}

QString UnattendedUser::chooseParameterFile(const FileDialogRequest &request)
{
    m_report(request.title + QStringLiteral(": no file dialog in an unattended run"));
    return QString();
}

// An empty string is the same answer as a Cancel in the dialog, and it is not reported.
QString UnattendedUser::chooseLogToOpen(const QString &)
{
    return QString();
}

QString UnattendedUser::chooseRecordingFile(const QString &)
{
    return QString();
}

QString UnattendedUser::chooseReportFile(const QString &)
{
    return QString();
}

std::optional<QString> UnattendedUser::askText(const QString &caption, const QString &label, const QString &)
{
    m_report(QStringLiteral("%1: %2 (not answered: Cancel)").arg(caption, label));
    return std::nullopt;
}

// The dialog is never executed or shown; the caller sees the same result as a press on Cancel.
int UnattendedUser::runDialog(QDialog &)
{
    return QDialog::Rejected;
}

bool UnattendedUser::openFolder(const QUrl &folder)
{
    // Opening the file browser waits for nobody.
    return QDesktopServices::openUrl(folder);
}

void UnattendedUser::showException(const QString &text)
{
    m_report(text);
}

// The form is the timers' context object, so if the form is destroyed before a timer fires, that
// lambda never runs. The lambdas capture run, report and done by value, so the caller's objects
// need not outlive the call.
void scheduleScreenshot(TForm1 &form, const ScreenshotRun &run, Report report, std::function<void(int)> done)
{
    QTimer::singleShot(run.startMs, &form, [&form, run, report, done] {
        // The exception is caught so the second timer is still scheduled and done is still called.
        try {
            form.F10autoconnect1Click();
        } catch (const std::exception &e) {
            report(QStringLiteral("the scan failed: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            report(QStringLiteral("the scan failed"));
        }
        QTimer::singleShot(run.settleMs, &form, [&form, run, report, done] {
            const QString file = QString::fromStdString(run.file);
            // The format is given as "PNG", so the file's extension plays no part. A failed write
            // ends the run with status 1 before the connection is checked.
            if (!form.grab().save(file, "PNG")) {
                report(QStringLiteral("could not write %1").arg(file));
                done(ScreenshotNotSaved);
                return;
            }
            // The picture is already saved at this point, so status 3 means a file exists but
            // shows no controller.
            if (!form.state().session.conn.Connected) {
                report(QStringLiteral("saved %1, but no controller is connected").arg(file));
                done(ScreenshotWithoutController);
                return;
            }
            done(ScreenshotSaved);
        });
    });
}

} // namespace kelvane
