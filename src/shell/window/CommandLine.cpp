/*
 * Reads the program's options into a CommandLine, checks their values, gives the usage text, and
 * finds and enters the per-user data folder. parseCommandLine walks the arguments once. Each
 * option takes its value after '=' or from the next argument. The first bad option stops parsing
 * with a one-line error. enterUserDataDirectory creates the folder before making it the current
 * directory, since setCurrent needs an existing folder.
 */
#include "CommandLine.h"

#include "PortMap.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

namespace kelvane {

const char *commandLineUsage()
{
    return "usage: kelvane [--demo] [--com N=PATH]... [--screenshot FILE] [--size WxH] [--user-data]\n"
           "               [--records PATH|URL]\n"
           "  --demo             run a simulated controller on a pseudo-terminal as COM3\n"
           "  --com N=PATH       port N (1-16) is the device PATH; may be repeated\n"
           "  --screenshot FILE  connect, watch for three seconds, save the window as PNG and quit; messages\n"
           "                     go to standard error; exit status 0 when saved with a controller\n"
           "                     connected, 3 when saved without one, 1 when the file was not written\n"
           "  --size WxH         open the window at this size\n"
           "  --user-data        keep lan.txt, Log.csv and parametry/ in the per-user data folder\n"
           "                     ($XDG_DATA_HOME/kelvane, ~/.local/share/kelvane) instead of the\n"
           "                     current directory (the desktop entry starts Kelvane so)\n"
           "  --records PATH     the car records in the database file PATH instead of\n"
           "                     $XDG_DATA_HOME/kelvane/records.sqlite (~/.local/share/kelvane)\n"
           "  --records URL      the car records on the workshop's server,\n"
           "                     postgresql://USER@HOST[:PORT]/DATABASE (the password from ~/.pgpass)\n";
}

namespace {
// Accepts only digits on both sides of one 'x', as in "809x650", which gives w=809 and h=650;
// "x650" and "809x" fail, and a second 'x' fails the digit check.
bool parseSize(const std::string &v, int &w, int &h)
{
    const auto x = v.find('x');
    // The 11-character cap leaves at most 9 digits on either side, so atoi cannot overflow an int.
    if (x == std::string::npos || x == 0 || x + 1 >= v.size() || v.size() > 11)
        return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i != x && (v[i] < '0' || v[i] > '9'))
            return false;
    }
    w = std::atoi(v.substr(0, x).c_str());
    h = std::atoi(v.substr(x + 1).c_str());
    // Each side must lie in 1..10000, so "0x600" is refused even though it parses.
    return w > 0 && h > 0 && w <= 10000 && h <= 10000;
}
} // namespace

bool parseCommandLine(const std::vector<std::string> &args, CommandLine &out, std::string &error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // For {"--com", "3=/dev/ttyUSB0"} there is no '=' in "--com", so v becomes args[1] and i
        // moves past it, and the loop does not read the value as an option.
        auto value = [&](std::string &v) {
            const auto eq = a.find('=');
            if (eq != std::string::npos) {
                v = a.substr(eq + 1);
                return true;
            }
            // A value-taking option as the last argument has nothing to take and fails here.
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // Strips "=value" so that "--com=3=/dev/x" still matches "--com"; value() then takes
        // everything after the first '=', here "3=/dev/x". Flags compare the whole argument, so
        // "--demo=1" is an unknown option.
        const std::string name = a.substr(0, a.find('='));
        if (a == "--demo") {
            out.demo = true;
        } else if (a == "--user-data") {
            out.userData = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on after help, so a bad later option still fails.
            out.help = true;
        } else if (name == "--com") {
            std::string v, path, message;
            int port = 0;
            if (!value(v))
                return false;
            if (!PortMap::parseComOption(v, port, path, message)) {
                error = "--com " + v + ": " + message;
                return false;
            }
            // Repeated --com options are appended in order.
            out.ports.emplace_back(port, path);
        } else if (name == "--screenshot") {
            if (!value(out.screenshot))
                return false;
            if (out.screenshot.empty()) {
                error = "--screenshot needs a file name";
                return false;
            }
        } else if (name == "--records") {
            if (!value(out.records))
                return false;
            if (out.records.empty()) {
                error = "--records needs a file name";
                return false;
            }
        } else if (name == "--size") {
            std::string v;
            if (!value(v))
                return false;
            if (!parseSize(v, out.width, out.height)) {
                error = "--size " + v + ": expected WIDTHxHEIGHT, for example 809x650";
                return false;
            }
        } else if (a.rfind("-platform", 0) == 0 || a.rfind("-style", 0) == 0) {
            // The next argument is skipped as this option's value, whatever it holds.
            ++i; // Qt's own options with a value, already taken by the application object
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

std::string userDataDirectory()
{
    // On Linux, GenericDataLocation is $XDG_DATA_HOME, or ~/.local/share when that is unset.
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(home).filePath(QStringLiteral("kelvane")).toStdString();
}

bool enterUserDataDirectory(std::string &error)
{
    const QString dir = QString::fromStdString(userDataDirectory());
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be created
    // fails here.
    if (!QDir().mkpath(dir)) {
        error = "the data folder " + dir.toStdString() + " cannot be created";
        return false;
    }
    if (!QDir::setCurrent(dir)) {
        error = "the data folder " + dir.toStdString() + " cannot be entered";
        return false;
    }
    return true;
}

} // namespace kelvane
