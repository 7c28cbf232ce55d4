#pragma once
// "records: this laptop / workshop server..." under "options": where the car records are kept. On
// this laptop (a file of its own) or on the workshop's PostgreSQL server, named by its address
// (postgresql://USER@HOST[:PORT]/DATABASE, TLS settings such as ?sslmode=require in it). The
// password is never asked for nor kept: PostgreSQL takes it from ~/.pgpass (or the file PGPASSFILE
// names). An address that cannot be used (a password in it, no database) keeps the dialog open with
// the reason.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace kelvane {

class RecordsPlaceDialog : public QDialog {
    Q_OBJECT
public:
    // `configured`: the place in the user's configuration (empty: this laptop's default file);
    // `inUse`: where the records of this run are.
    RecordsPlaceDialog(QWidget *parent, const QString &configured, const QString &inUse);

    // The place chosen: a server's address, or the laptop's file as configured before (empty: the
    // default file).
    QString place() const;

    void accept() override;

private:
    void chosen();

    QString m_file; // the laptop's file as configured (kept when the laptop is chosen)
    QRadioButton *m_laptop = nullptr;
    QRadioButton *m_server = nullptr;
    QLineEdit *m_address = nullptr;
    QLabel *m_problem = nullptr;
};

} // namespace kelvane
