/*
 * Edits one car's details in a modal form and stores them through the car records. The constructor
 * builds the fields, fills them from the given car and ties plate and VIN edits to showProblem.
 * showProblem checks both on each change and enables save only while problem() is empty. accept()
 * checks again, then adds the car when it has no id or saves it otherwise. Only a successful store
 * closes the dialog and replaces m_car; a taken plate or a change made elsewhere keeps the dialog
 * open with the reason. forgetCustomer() stores its change at once, apart from save.
 */
#include "CarDialog.h"

#include "UserInteraction.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvane {

// m_car keeps the car as passed in, and details() starts from it, so fields without an editor here
// (such as the id) go back into addCar or saveCar unchanged.
CarDialog::CarDialog(
    QWidget *parent, records::CarRecords &records, UserInteraction &user, const records::CarDetails &car)
    : QDialog(parent)
    , m_records(records)
    , m_user(user)
    , m_car(car)
{
    setObjectName(QStringLiteral("CarDialog"));
    // An empty id marks a car not yet stored; both the title and whether "forget customer" is
    // enabled depend on it.
    setWindowTitle(car.id.isEmpty() ? QStringLiteral("new car") : QStringLiteral("car %1").arg(car.plate));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Each line field gets an object name, a length limit and a labelled form row; the rows appear
    // in the order of the calls below.
    auto edit = [this, form](const char *name, const QString &label, int maxLength) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        form->addRow(label, e);
        return e;
    };
    m_plate = edit("EditCarPlate", QStringLiteral("registration plate:"), 24);
    m_vin = edit("EditCarVin", QStringLiteral("VIN:"), 24);
    m_make = edit("EditCarMake", QStringLiteral("make:"), 60);
    m_model = edit("EditCarModel", QStringLiteral("model:"), 60);
    m_engine = edit("EditCarEngine", QStringLiteral("engine:"), 60);
    m_gasKit = edit("EditCarGasKit", QStringLiteral("gas kit:"), 200);
    m_customer = edit("EditCarCustomer", QStringLiteral("customer:"), 120);
    m_phone = edit("EditCarPhone", QStringLiteral("phone:"), 40);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("EditCarNotes"));
    // Tab moves the focus on to the next widget instead of typing a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    m_notes->setMinimumHeight(60);
    form->addRow(QStringLiteral("notes:"), m_notes);
    m_plate->setPlaceholderText(QStringLiteral("required, e.g. WX 12345"));
    m_vin->setPlaceholderText(QStringLiteral("17 characters, optional"));
    v->addLayout(form);

    // The label shows either the check's problem or the reason a store failed; showProblem hides
    // it while there is nothing to say.
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("LabelCarProblem"));
    m_problem->setWordWrap(true);
    QPalette red = m_problem->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
    m_problem->setPalette(red);
    v->addWidget(m_problem);

    auto *buttons = new QDialogButtonBox(this);
    m_forget = buttons->addButton(QStringLiteral("forget customer"), QDialogButtonBox::ResetRole);
    m_forget->setObjectName(QStringLiteral("ButtonForgetCustomer"));
    m_forget->setToolTip(QStringLiteral("Clears the customer's name and phone; the car's history stays."));
    // Forgetting needs a stored car: a new car has no id that forgetCustomer could hand to the
    // records.
    m_forget->setEnabled(!car.id.isEmpty());
    m_save = buttons->addButton(QStringLiteral("save"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("ButtonCarSave"));
    m_save->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonCarCancel"));
    v->addWidget(buttons);
    // save goes to the overridden accept, which may keep the dialog open; cancel closes through
    // QDialog::reject directly.
    connect(m_save, &QPushButton::clicked, this, &CarDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_forget, &QPushButton::clicked, this, &CarDialog::forgetCustomer);
    // Only the plate and the VIN are checked, so only their edits run the check again; the other
    // fields never block saving.
    for (QLineEdit *e : { m_plate, m_vin })
        connect(e, &QLineEdit::textChanged, this, &CarDialog::showProblem);

    // fill ends with showProblem, so a preset that fails the check (for example a new car with no
    // plate) opens with save disabled and the reason shown.
    fill(car);
    resize(460, sizeHint().height());
}

void CarDialog::fill(const records::CarDetails &c)
{
    m_plate->setText(c.plate);
    m_vin->setText(c.vin);
    m_make->setText(c.make);
    m_model->setText(c.model);
    m_engine->setText(c.engine);
    m_gasKit->setText(c.gasKit);
    m_customer->setText(c.customerName);
    m_phone->setText(c.customerPhone);
    m_notes->setPlainText(c.notes);
    showProblem();
}

records::CarDetails CarDialog::details() const
{
    // Copying m_car first keeps the id and any field not shown here. Every shown field is trimmed,
    // and the VIN goes through normaliseVin, the same form problem() checks.
    records::CarDetails c = m_car;
    c.plate = m_plate->text().trimmed();
    c.vin = records::normaliseVin(m_vin->text());
    c.make = m_make->text().trimmed();
    c.model = m_model->text().trimmed();
    c.engine = m_engine->text().trimmed();
    c.gasKit = m_gasKit->text().trimmed();
    c.customerName = m_customer->text().trimmed();
    c.customerPhone = m_phone->text().trimmed();
    c.notes = m_notes->toPlainText().trimmed();
    return c;
}

QString CarDialog::problem() const
{
    // The plate is checked first, and a VIN problem is reported only when the plate passes, so at
    // most one reason shows at a time.
    const QString plate = records::plateProblem(m_plate->text());
    if (!plate.isEmpty())
        return plate;
    return records::vinProblem(records::normaliseVin(m_vin->text()));
}

void CarDialog::showProblem()
{
    const QString p = problem();
    m_problem->setText(p);
    m_problem->setVisible(!p.isEmpty());
    // While save is disabled, Enter on the default button does nothing until the reason is gone.
    m_save->setEnabled(p.isEmpty());
}

void CarDialog::accept()
{
    // accept is a public slot and can be called while the fields fail the check, so the check runs
    // again before anything is stored.
    const QString p = problem();
    if (!p.isEmpty()) {
        showProblem();
        return;
    }
    const records::CarDetails wanted = details();
    // No id means the car is added as new; otherwise the stored car with that id is saved over.
    const records::CarResult r = m_car.id.isEmpty() ? m_records.addCar(wanted) : m_records.saveCar(wanted);
    if (r.ok()) {
        // m_car becomes the stored version, which for a new car now carries the id the records
        // gave it; car() hands this back to the caller.
        m_car = r.car;
        QDialog::accept();
        return;
    }
    QString why = r.message;
    // For a taken plate, r.car is the car already holding that plate, and its plate and title make
    // up the message.
    if (r.status == records::CarStatus::PlateTaken) {
        why = QStringLiteral("%1 is already in the records (%2).").arg(r.car.plate, r.car.title());
    } else if (r.status == records::CarStatus::ChangedElsewhere) {
        // Nothing is overwritten: the details as stored now are shown, the fitter decides again.
        why = QStringLiteral("These details were changed elsewhere meanwhile; they are shown as they are now. "
                             "Make your changes again and save.");
        // m_car becomes the version stored now, so the next save carries it; the fields are
        // refilled from it, dropping the fitter's unsaved edits.
        m_car = r.car;
        fill(r.car);
    }
    // Any other failure still gets a reason, even when the records gave no message.
    if (why.isEmpty())
        why = QStringLiteral("The details were not saved.");
    m_problem->setText(why);
    m_problem->show();
}

void CarDialog::forgetCustomer()
{
    if (m_car.id.isEmpty())
        return;
    if (!m_user.confirm(QStringLiteral("forget customer"),
            QStringLiteral("Forget the customer's name and phone of %1? The car and its history stay.")
                .arg(m_car.plate)))
        return;
    // The returned car becomes m_car at once, so car() reflects the forgotten customer even if the
    // dialog is then cancelled.
    const records::CarResult r = m_records.forgetCustomer(m_car.id);
    if (!r.ok()) {
        m_problem->setText(r.message.isEmpty() ? QStringLiteral("The customer was not forgotten.") : r.message);
        m_problem->show();
        return;
    }
    m_car = r.car;
    // Only these two fields are cleared; any other unsaved edits in the form stay as typed.
    m_customer->clear();
    m_phone->clear();
}

} // namespace kelvane
