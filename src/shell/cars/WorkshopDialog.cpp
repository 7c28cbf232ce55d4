/*
 * Edits the workshop's name and address on a copy of the user's options, and shows where this
 * run's records are. The constructor fills the fields from the options given. After the dialog is
 * accepted the caller reads options(), which returns those options with only the two fields
 * replaced by their trimmed text.
 */
#include "WorkshopDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvane {

WorkshopDialog::WorkshopDialog(QWidget *parent, const records::UserOptions &options, const QString &recordsAt)
    : QDialog(parent)
    , m_options(options)
{
    setObjectName(QStringLiteral("WorkshopDialog"));
    setWindowTitle(QStringLiteral("workshop"));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(options.workshopName, this);
    m_name->setObjectName(QStringLiteral("EditWorkshopName"));
    // The name is capped at 120 characters.
    m_name->setMaxLength(120);
    form->addRow(QStringLiteral("workshop's name:"), m_name);
    m_address = new QPlainTextEdit(options.workshopAddress, this);
    m_address->setObjectName(QStringLiteral("EditWorkshopAddress"));
    // Tab moves on to the next field instead of typing a tab into the address.
    m_address->setTabChangesFocus(true);
    // Fixed at four text lines plus a margin, so the form does not stretch the field.
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 4 + 12);
    form->addRow(QStringLiteral("address:"), m_address);
    v->addLayout(form);
    auto *note = new QLabel(QStringLiteral("Printed in the header of every report.\nCar records: %1")
                                .arg(QDir::toNativeSeparators(recordsAt)),
        this);
    note->setObjectName(QStringLiteral("LabelWorkshopNote"));
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("ButtonWorkshopSave"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonWorkshopCancel"));
    v->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fixed width of 460, with the height the layout asks for.
    resize(460, sizeHint().height());
}

records::UserOptions WorkshopDialog::options() const
{
    // Starts from the options given at construction, so every other option comes back unchanged.
    // Trimming turns an address of only spaces or blank lines into an empty one.
    records::UserOptions o = m_options;
    o.workshopName = m_name->text().trimmed();
    o.workshopAddress = m_address->toPlainText().trimmed();
    return o;
}

} // namespace kelvane
