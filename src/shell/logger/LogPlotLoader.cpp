#include "LogPlot.h"

#include <QCoreApplication>
#include <QLibrary>

namespace kelvane {

MakeLogPlot logPlotMaker(QString *error)
{
    static MakeLogPlot make = nullptr;
    if (make)
        return make;
    // Beside the program (the build tree, a folder unpacked by hand), else where it is installed:
    // relative to the program's folder, then in the prefix it was built for.
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString places[]
        = { exeDir, exeDir + QStringLiteral("/" KELVANE_PLUGINS_FROM_BIN), QStringLiteral(KELVANE_PLUGINS_INSTALLED) };
    QString why;
    for (const QString &place : places) {
        QLibrary module(place + QStringLiteral("/kelvane_logcharts"));
        make = reinterpret_cast<MakeLogPlot>(module.resolve(MakeLogPlotSymbol));
        if (make)
            return make;
        if (why.isEmpty())
            why = module.errorString();
    }
    if (error)
        *error = why;
    return nullptr;
}

} // namespace kelvane
