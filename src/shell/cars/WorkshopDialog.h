#pragma once
// "workshop..." under "options": the workshop's name and address, printed in the header of every
// report so that nobody types them each time, kept in the user's configuration; and where the car
// records are (shown, and named by the program's --records option or the configuration).

#include "UserOptions.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kelvane {

class WorkshopDialog : public QDialog {
    Q_OBJECT
public:
    // `recordsAt`: where the records of this run are.
    WorkshopDialog(QWidget *parent, const records::UserOptions &options, const QString &recordsAt);

    // The options with the fields' name and address.
    records::UserOptions options() const;

private:
    records::UserOptions m_options;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_address = nullptr;
};

} // namespace kelvane
