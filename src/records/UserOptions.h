#pragma once
// The user's own configuration, shared by the window and kelvane-cli: where the car records are and
// the workshop's name and address that every report prints. Kept in
// $XDG_CONFIG_HOME/kelvane/kelvane.conf (~/.config/kelvane/kelvane.conf), an INI file written
// through QSettings; never a password.

#include <QString>

namespace kelvane::records {

struct UserOptions {
    QString records; // where the records are: a file path; empty: CarRecords::defaultLocation()
    QString workshopName; // printed on every report
    QString workshopAddress; // printed on every report, one or more lines
};

// $XDG_CONFIG_HOME/kelvane/kelvane.conf.
QString userOptionsPath();
// The options as saved; defaults (all empty) for a missing file or missing keys.
UserOptions readUserOptions(const QString &path = userOptionsPath());
// Saves the options; false with `error` set when the file could not be written.
bool writeUserOptions(const UserOptions &options, QString *error = nullptr, const QString &path = userOptionsPath());

} // namespace kelvane::records
