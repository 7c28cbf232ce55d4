/*
 * Finds the options file under XDG_CONFIG_HOME, or ~/.config when that is unset, and reads or
 * writes its three keys as an INI file through QSettings. Reading a path that is not a file gives
 * all-empty options. Writing first makes the file's folder and reports any failure through the
 * optional error text.
 */
#include "UserOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kelvane::records {

QString userOptionsPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an empty one, so "conf" falls back to the home
    // folder's .config.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    // cleanPath removes the doubled slash that a base ending in "/" would leave.
    return QDir::cleanPath(base + QStringLiteral("/kelvane/kelvane.conf"));
}

namespace {

// A value typed into the file by hand with a comma in it reads as a list: joined back.
QString text(const QSettings &s, const char *key)
{
    const QVariant v = s.value(QLatin1String(key));
    // For example, name=North, South comes back as "North, South", with a single space after each
    // comma.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

} // namespace

UserOptions readUserOptions(const QString &path)
{
    UserOptions o;
    // A missing path or a folder returns the defaults without opening QSettings on it.
    if (!QFileInfo(path).isFile())
        return o;
    const QSettings s(path, QSettings::IniFormat);
    o.records = text(s, "records/location");
    o.workshopName = text(s, "workshop/name");
    o.workshopAddress = text(s, "workshop/address");
    return o;
}

bool writeUserOptions(const UserOptions &options, QString *error, const QString &path)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("the folder of %1 cannot be made").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("records/location"), options.records);
    s.setValue(QStringLiteral("workshop/name"), options.workshopName);
    s.setValue(QStringLiteral("workshop/address"), options.workshopAddress);
    // Without this flush the write would happen only on destruction, and status() could not report
    // it here.
    s.sync();
    if (s.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("%1 cannot be written").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace kelvane::records
