#include "LogPlot.h"

#include <QCoreApplication>
#include <QLibrary>

namespace kelvane {

MakeLogPlot logPlotMaker(QString *error)
{
    static MakeLogPlot make = nullptr;
    if (make)
        return make;
    // Beside the program (the build tree, a folder unpacked by hand), else where it is installed.
    const QString places[]
        = { QCoreApplication::applicationDirPath(), QStringLiteral(KELVANE_PLUGIN_DIR) };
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
