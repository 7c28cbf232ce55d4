/*
 * Lets the fitter choose where the car records are kept: this laptop's file or a server address.
 * The constructor sets the choice from the configured place. chosen() keeps the address field
 * usable only while the server is chosen. accept() checks a server address before the dialog
 * closes; if the address fails, it shows the reason and stays open. The caller reads place()
 * afterwards: the trimmed address, or the laptop file exactly as configured, since the dialog
 * never edits that file.
 */
#include "RecordsPlaceDialog.h"

#include "CarRecords.h"
#include "RecordsLocation.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kelvane {

RecordsPlaceDialog::RecordsPlaceDialog(QWidget *parent, const QString &configured, const QString &inUse)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RecordsPlaceDialog"));
    setWindowTitle(QStringLiteral("records"));
    // A configured server address selects the server and fills the address field; anything else
    // counts as the laptop's file, kept in m_file so that place() hands it back unchanged.
    const bool server = records::isServerAddress(configured);
    m_file = server ? QString() : configured;
    auto *v = new QVBoxLayout(this);
    m_laptop = new QRadioButton(QStringLiteral("this laptop"), this);
    m_laptop->setObjectName(QStringLiteral("RadioRecordsLaptop"));
    v->addWidget(m_laptop);
    // Shown text only: the configured file, or the default location when none is configured (empty
    // m_file).
    auto *file = new QLabel(
        QDir::toNativeSeparators(m_file.isEmpty() ? records::CarRecords::defaultLocation() : m_file), this);
    file->setObjectName(QStringLiteral("LabelRecordsPlaceFile"));
    file->setIndent(24);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(file);
    m_server = new QRadioButton(QStringLiteral("workshop server"), this);
    m_server->setObjectName(QStringLiteral("RadioRecordsServer"));
    v->addWidget(m_server);
    m_address = new QLineEdit(server ? configured : QString(), this);
    m_address->setObjectName(QStringLiteral("EditRecordsServer"));
    m_address->setPlaceholderText(QStringLiteral("postgresql://fitter@office/workshop"));
    v->addWidget(m_address);
    // The last line names this run's place: a server address as it stands, a file with the
    // platform's separators.
    auto *note = new QLabel(QStringLiteral("The password is taken from ~/.pgpass (or the file PGPASSFILE names); "
                                           "Kelvane never keeps it. Out of the server's reach the work goes on: "
                                           "it is kept on this laptop and sent when the server is back.\n"
                                           "Now: %1")
                                .arg(records::isServerAddress(inUse) ? inUse : QDir::toNativeSeparators(inUse)),
        this);
    note->setObjectName(QStringLiteral("LabelRecordsPlaceNote"));
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(note);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("LabelRecordsPlaceProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden until accept() finds a reason, and hidden again whenever the choice or the address
    // changes.
    m_problem->hide();
    v->addWidget(m_problem);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("ButtonRecordsSave"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonRecordsCancel"));
    v->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &RecordsPlaceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (server ? m_server : m_laptop)->setChecked(true);
    // One connection covers both buttons: they are exclusive siblings, so choosing either one
    // toggles the laptop button.
    connect(m_laptop, &QRadioButton::toggled, this, &RecordsPlaceDialog::chosen);
    // textEdited comes only from the user's typing, never from setText, so typing an address
    // selects the server and clears an earlier reason.
    connect(m_address, &QLineEdit::textEdited, this, [this] {
        m_server->setChecked(true);
        m_problem->hide();
    });
    chosen();
    resize(520, sizeHint().height());
}

void RecordsPlaceDialog::chosen()
{
    m_address->setEnabled(m_server->isChecked());
    m_problem->hide();
}

QString RecordsPlaceDialog::place() const
{
    return m_server->isChecked() ? m_address->text().trimmed() : m_file;
}

void RecordsPlaceDialog::accept()
{
    // Only the server choice is checked; choosing the laptop always closes the dialog.
    if (m_server->isChecked()) {
        const QString address = m_address->text().trimmed();
        records::RecordsLocation where;
        QString why;
        // The checks run in order: empty, then not a server address, then parseRecordsLocation's
        // own reason, whose first letter is raised so it reads as a sentence.
        if (address.isEmpty())
            why = QStringLiteral("Enter the server's address: postgresql://USER@HOST/DATABASE");
        else if (!records::isServerAddress(address))
            why = QStringLiteral("A server's address begins with postgresql://");
        else if (!records::parseRecordsLocation(address, &where, &why))
            why[0] = why[0].toUpper();
        // Any reason keeps the dialog open, shows the reason and returns focus to the address for
        // correction.
        if (!why.isEmpty()) {
            m_problem->setText(why);
            m_problem->show();
            m_address->setFocus();
            return;
        }
    }
    QDialog::accept();
}

} // namespace kelvane
