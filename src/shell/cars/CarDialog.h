#pragma once
// A car's details: registration plate (required), VIN (17 characters, checked as typed), make,
// model, engine, the installed gas kit, the customer's name and phone, notes. "save" stores them
// in the records and closes the dialog only when they were taken; a plate of another car or
// details saved meanwhile elsewhere keep it open with the reason. "forget customer" clears the
// customer's name and phone of a stored car at once (after a question); its technical history stays.

#include "CarRecords.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kelvane {

class UserInteraction;

class CarDialog : public QDialog {
    Q_OBJECT
public:
    // `car`: a stored car (its id set) or a new one (preset fields, no id).
    CarDialog(QWidget *parent, records::CarRecords &records, UserInteraction &user, const records::CarDetails &car);

    // The car as stored by the last save (or by "forget customer").
    const records::CarDetails &car() const { return m_car; }
    // What the fields hold now.
    records::CarDetails details() const;
    // Why the fields cannot be saved as they are; empty when they can.
    QString problem() const;

public slots:
    void accept() override;
    void forgetCustomer();

private:
    void showProblem();
    void fill(const records::CarDetails &car);

    records::CarRecords &m_records;
    UserInteraction &m_user;
    records::CarDetails m_car;
    QLineEdit *m_plate = nullptr;
    QLineEdit *m_vin = nullptr;
    QLineEdit *m_make = nullptr;
    QLineEdit *m_model = nullptr;
    QLineEdit *m_engine = nullptr;
    QLineEdit *m_gasKit = nullptr;
    QLineEdit *m_customer = nullptr;
    QLineEdit *m_phone = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_forget = nullptr;
};

} // namespace kelvane
