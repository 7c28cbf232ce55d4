#include "UserOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kelvane::records {

QString userOptionsPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/kelvane/kelvane.conf"));
}

UserOptions readUserOptions(const QString &path)
{
    UserOptions o;
    if (!QFileInfo(path).isFile())
        return o;
    QSettings s(path, QSettings::IniFormat);
    o.records = s.value(QStringLiteral("records/location")).toString();
    o.workshopName = s.value(QStringLiteral("workshop/name")).toString();
    o.workshopAddress = s.value(QStringLiteral("workshop/address")).toString();
    return o;
}

bool writeUserOptions(const UserOptions &options, QString *error, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("the folder of %1 cannot be made").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("records/location"), options.records);
    s.setValue(QStringLiteral("workshop/name"), options.workshopName);
    s.setValue(QStringLiteral("workshop/address"), options.workshopAddress);
    s.sync();
    if (s.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("%1 cannot be written").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace kelvane::records
