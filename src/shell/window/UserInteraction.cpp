/*
 * Puts the UserInteraction calls in front of a person with Qt message boxes, an input dialog and
 * file dialogs, most of them parented to m_window. m_window stays null until setWindow is called.
 * Each modal call holds a NormalCursor for its duration, which lifts an application-wide override
 * cursor and puts a wait cursor back when the box closes. The file also defines the parameter-file
 * filter table that the header declares. showException keeps a flag so that a second exception,
 * raised while its box is open, does not stack a second box.
 */
#include "UserInteraction.h"

#include "AppState.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace kelvane {

const char *const ParameterFileFilters[3] = { "*.tqdpar", "*.tqd", "*.kvset" };

namespace {

// A dialog must not show the wait cursor of a long exchange around it.
class NormalCursor {
public:
    // m_busy records whether any override cursor was set. restoreOverrideCursor pops one entry
    // from Qt's override-cursor stack.
    NormalCursor()
        : m_busy(QApplication::overrideCursor() != nullptr)
    {
        if (m_busy)
            QApplication::restoreOverrideCursor();
    }
    // A wait cursor is pushed back only when one was popped, so the stack depth ends as it began.
    ~NormalCursor()
    {
        if (m_busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Copies are forbidden, because a copy's destructor would push a second wait cursor.
    NormalCursor(const NormalCursor &) = delete;
    NormalCursor &operator=(const NormalCursor &) = delete;

private:
    bool m_busy;
};

} // namespace

InteractiveUser::InteractiveUser(const GlobalTexts &texts)
    : m_texts(texts)
{
}

QString InteractiveUser::title() const
{
    return QString::fromStdString(m_texts.applicationTitle);
}

void InteractiveUser::message(const QString &text)
{
    NormalCursor cursor;
    // While m_window is still null, the box has no parent widget.
    QMessageBox::information(m_window, title(), text);
}

void InteractiveUser::captionedMessage(const QString &caption, const QString &text)
{
    NormalCursor cursor;
    // OK and Cancel: either closes it.
    QMessageBox::warning(m_window, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
}

bool InteractiveUser::confirm(const QString &caption, const QString &text, bool okByDefault)
{
    NormalCursor cursor;
    // NoButton leaves the choice of the Enter button to QMessageBox. Cancel makes Enter answer
    // Cancel. Only the Ok button returns true.
    return QMessageBox::warning(m_window, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
               okByDefault ? QMessageBox::NoButton : QMessageBox::Cancel)
        == QMessageBox::Ok;
}

bool InteractiveUser::ask(const QString &caption, const QString &text)
{
    NormalCursor cursor;
    // The default buttons are Yes and No. Escape or No gives false.
    return QMessageBox::question(m_window, caption, text) == QMessageBox::Yes;
}

int InteractiveUser::choose(const QString &caption, const QString &text, const QStringList &choices, int safeChoice)
{
    NormalCursor cursor;
    // NoButton keeps standard buttons off the box, so only the choice buttons appear.
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, m_window);
    box.setObjectName(QStringLiteral("ChoiceBox"));
    std::vector<QAbstractButton *> buttons;
    for (const QString &c : choices)
        buttons.push_back(box.addButton(c, QMessageBox::AcceptRole));
    // An out-of-range safeChoice (5 with three choices, or -1) sets neither a default button nor
    // an escape button.
    const bool safeKnown = safeChoice >= 0 && safeChoice < static_cast<int>(buttons.size());
    if (safeKnown) {
        // Enter presses it, Escape and the title bar's close answer it.
        QAbstractButton *safe = buttons[static_cast<std::size_t>(safeChoice)];
        box.setDefaultButton(qobject_cast<QPushButton *>(safe));
        box.setEscapeButton(safe);
    }
    box.exec();
    // Clicking the second button, for example, returns 1.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return static_cast<int>(i);
    // This is reached when the box recorded no clicked button. It returns the safe choice if that
    // index is valid, and -1 otherwise.
    return safeKnown ? safeChoice : -1;
}

QString InteractiveUser::chooseParameterFile(const FileDialogRequest &request)
{
    NormalCursor cursor;
    // A dialog object is used rather than a static helper, so the object name, filters and suffix
    // can be set before exec.
    QFileDialog dialog(m_window, request.title, request.directory);
    dialog.setObjectName(
        request.mode == FileDialogRequest::Mode::Save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
    QStringList filters;
    for (const char *f : ParameterFileFilters)
        filters << QString::fromLatin1(f);
    dialog.setNameFilters(filters);
    // Index 2 is "*.kvset".
    dialog.selectNameFilter(filters.at(2));
    // A typed name without an extension gets ".kvset".
    dialog.setDefaultSuffix(QStringLiteral("kvset"));
    if (request.mode == FileDialogRequest::Mode::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile accepts a name that does not exist yet. ExistingFile, used for opening, accepts
        // only existing files.
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Cancel and an empty selection both give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString InteractiveUser::chooseLogToOpen(const QString &directory)
{
    NormalCursor cursor;
    // The static helper returns an empty string on Cancel, which matches the interface's rule.
    return QFileDialog::getOpenFileName(
        m_window, QStringLiteral("Open a log"), directory, QStringLiteral("CSV log (*.csv);;All files (*)"));
}

QString InteractiveUser::chooseRecordingFile(const QString &suggestion)
{
    NormalCursor cursor;
    return QFileDialog::getSaveFileName(
        m_window, QStringLiteral("Save the recording"), suggestion, QStringLiteral("CSV log (*.csv);;All files (*)"));
}

QString InteractiveUser::chooseReportFile(const QString &suggestion)
{
    NormalCursor cursor;
    return QFileDialog::getSaveFileName(
        m_window, QStringLiteral("report"), suggestion, QStringLiteral("PDF (*.pdf);;All files (*)"));
}

std::optional<QString> InteractiveUser::askText(const QString &caption, const QString &label, const QString &preset)
{
    NormalCursor cursor;
    bool ok = false;
    // ok is false only for Cancel, so an OK with an empty text still returns an empty string
    // rather than nullopt.
    const QString text = QInputDialog::getMultiLineText(m_window, caption, label, preset, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

int InteractiveUser::runDialog(QDialog &dialog)
{
    NormalCursor cursor;
    // exec returns the dialog's result code, QDialog::Accepted or QDialog::Rejected unless the
    // dialog itself calls done with another value.
    return dialog.exec();
}

bool InteractiveUser::openFolder(const QUrl &folder)
{
    // No NormalCursor here, because nothing modal opens.
    return QDesktopServices::openUrl(folder);
}

void InteractiveUser::showException(const QString &text)
{
    // An exception raised while its own message box is open is not shown again.
    if (m_showingException)
        return;
    m_showingException = true;
    // The box belongs to whichever window is active, not to m_window, and it carries the
    // application name, not title().
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
    m_showingException = false;
}

} // namespace kelvane
