/*
 * Runs a private PostgreSQL cluster for tests by driving the initdb, pg_ctl and psql binaries as
 * child processes. start() makes a temporary folder (handed to the server's user when running as
 * root), launches a detached watchdog, runs initdb once, then pg_ctl start on a Unix socket in
 * that folder, and on the first start creates the role and its database through psql. Every tool
 * goes through runTool, which records the reason for any failure in m_error. m_made keeps later
 * starts on the same cluster, and m_running gates psql and stop.
 */
#include "PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace kelvane::test {

namespace {

// The user the server runs as when the test runs as root.
constexpr const char *ServerUser = "nobody";
// The superuser of the cluster (initdb -U).
constexpr const char *Admin = "admin";

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Blank lines are dropped before counting, so a 20-line output with 3 empty lines keeps its last
// 15 non-empty lines; shorter text comes back whole.
QString tail(const QString &text, int lines = 15)
{
    QStringList all = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return all.join(QLatin1Char('\n'));
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A name psql takes as an identifier.
QString quoted(const QString &name)
{
    // Doubling embedded quotes keeps the name a single identifier, e.g. a"b becomes "a""b".
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

QString PgServer::binDir()
{
    // An empty variable counts as unset, so the default path is used.
    const QString fromEnv = qEnvironmentVariable("KELVANE_PG_BIN");
    return fromEnv.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : fromEnv;
}

PgServer::~PgServer()
{
    // Members are destroyed after this body, so the server is already stopped when the
    // QTemporaryDir removes the folder.
    if (m_running)
        stop();
    // The folder (owned by the server's user) goes with the QTemporaryDir; root may remove it.
}

QString PgServer::socketDir() const
{
    // Empty until the first start() makes the folder.
    return m_dir ? m_dir->path() : QString();
}

QString PgServer::url(const QString &database) const
{
    // The socket folder goes in the host parameter, percent-encoded except for '/', so
    // /tmp/kelvane-pg-abc stays readable in the URL.
    return QStringLiteral("postgresql://%1@/%2?host=%3")
        .arg(QString::fromLatin1(Role), database, QString::fromUtf8(QUrl::toPercentEncoding(socketDir(), "/")));
}

bool PgServer::runTool(
    const QString &tool, const QStringList &arguments, bool asServerUser, QString *output, int timeoutMs)
{
    const QString program = binDir() + QLatin1Char('/') + tool;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The server's user cannot read the test's start folder.
    p.setWorkingDirectory(socketDir());
    // Only tools that touch the cluster's files switch user; as a non-root test everything runs as
    // the test's own user.
    if (asServerUser && runningAsRoot())
        p.start(QStringLiteral("runuser"),
            QStringList { QStringLiteral("-u"), QString::fromLatin1(ServerUser), QStringLiteral("--"), program }
                + arguments);
    else
        p.start(program, arguments);
    if (!p.waitForStarted(10000)) {
        m_error = QStringLiteral("%1 could not be started: %2").arg(program, p.errorString());
        return false;
    }
    // On timeout the child is killed and reaped, and the message reports whole seconds, e.g. 90000
    // ms reads as 90 s.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        m_error = QStringLiteral("%1 did not finish within %2 s").arg(tool).arg(timeoutMs / 1000);
        return false;
    }
    const QString out = QString::fromUtf8(p.readAll());
    if (output)
        *output = out;
    // A crash counts as failure even when the exit code is 0; only the last lines of the merged
    // output go into the message.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed (exit %2):\n%3").arg(tool).arg(p.exitCode()).arg(tail(out));
        return false;
    }
    return true;
}

bool PgServer::startWatchdog()
{
    // Once the test's process is gone with the server still there (a crash, a timeout's kill), the
    // watchdog stops the server and removes the folder.
    const QString script = QStringLiteral(
        "while kill -0 \"$1\" 2>/dev/null && [ -d \"$2\" ]; do sleep 1; done\n"
        "[ -d \"$2\" ] || exit 0\n"
        "if [ -f \"$2/data/postmaster.pid\" ]; then\n"
        "  if [ \"$(id -u)\" -eq 0 ]; then runuser -u \"$4\" -- \"$3/pg_ctl\" stop -D \"$2/data\" -m immediate;\n"
        "  else \"$3/pg_ctl\" stop -D \"$2/data\" -m immediate; fi\n"
        "fi\n"
        "rm -rf \"$2\"\n");
    // Positional parameters: $0 is pg-watchdog, $1 the test's pid, $2 the folder, $3 the binary
    // folder, $4 the server's user. The loop polls once a second and exits quietly if the folder
    // has already gone, which is the normal teardown. Started detached with / as its working
    // directory, so it outlives the test and does not hold the folder.
    return QProcess::startDetached(QStringLiteral("sh"),
        QStringList { QStringLiteral("-c"), script, QStringLiteral("pg-watchdog"),
            QString::number(QCoreApplication::applicationPid()), socketDir(), binDir(),
            QString::fromLatin1(ServerUser) },
        QStringLiteral("/"));
}

bool PgServer::start()
{
    m_error.clear();
    if (m_running)
        return true;
    // Both binaries are checked before any folder is made, so a missing installation leaves
    // nothing behind.
    if (!QFileInfo(binDir() + QStringLiteral("/initdb")).isExecutable()
        || !QFileInfo(binDir() + QStringLiteral("/pg_ctl")).isExecutable()) {
        m_error = QStringLiteral("PostgreSQL 15 is not installed (no initdb and pg_ctl in %1): install the "
                                 "package postgresql (apt-get install postgresql)")
                      .arg(binDir());
        return false;
    }
    // Captured before m_made changes, so the role and database are created only on the start that
    // ran initdb.
    const bool fresh = !m_made;
    if (fresh) {
        // A short folder: the socket's path must stay within the 107 characters of a Unix socket.
        QString base = QDir::tempPath();
        // A base of at most 60 characters plus the 18-character folder name leaves room for the
        // socket file name inside the socket path limit.
        if (base.size() > 60)
            base = QStringLiteral("/tmp");
        m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/kelvane-pg-XXXXXX"));
        if (!m_dir->isValid()) {
            m_error = QStringLiteral("no temporary folder for the server: %1").arg(m_dir->errorString());
            return false;
        }
        if (runningAsRoot()) {
            const passwd *pw = ::getpwnam(ServerUser);
            if (!pw) {
                m_error = QStringLiteral("the test runs as root and there is no user %1 to run the server as")
                              .arg(QString::fromLatin1(ServerUser));
                return false;
            }
            // Must precede initdb and pg_ctl, which run as the server's user and write into this
            // folder.
            if (::chown(QFile::encodeName(socketDir()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
                m_error = QStringLiteral("the folder %1 could not be given to %2")
                              .arg(socketDir(), QString::fromLatin1(ServerUser));
                return false;
            }
        }
        // Started before initdb so a test killed during a slow initdb still leaves no folder
        // behind.
        if (!startWatchdog()) {
            m_error = QStringLiteral("the server's watchdog could not be started");
            return false;
        }
        if (!runTool(QStringLiteral("initdb"),
                { QStringLiteral("-D"), socketDir() + QStringLiteral("/data"), QStringLiteral("-U"),
                    QString::fromLatin1(Admin), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
                    QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync") },
                true))
            return false;
        // Set only after initdb succeeds; a failed initdb leaves m_made false, so the next start()
        // makes a new folder and tries again.
        m_made = true;
    }
    // Unix socket only (no TCP); the test's data need not survive a power cut.
    const QString options = QStringLiteral("-k '%1' -c listen_addresses='' -c fsync=off -c synchronous_commit=off "
                                           "-c full_page_writes=off")
                                .arg(socketDir());
    // pg_ctl waits at most 60 s for the server, below the 90 s given to the process, so a slow
    // start is reported by pg_ctl rather than ended by a kill.
    if (!runTool(QStringLiteral("pg_ctl"),
            { QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                QStringLiteral("-D"), socketDir() + QStringLiteral("/data"), QStringLiteral("-l"),
                socketDir() + QStringLiteral("/server.log"), QStringLiteral("-o"), options },
            true, nullptr, 90000)) {
        // m_error already holds pg_ctl's message; the server's own log usually says why it refused
        // to start.
        m_error += QStringLiteral("\nserver log:\n") + tail(readAll(socketDir() + QStringLiteral("/server.log")));
        return false;
    }
    // Set before the set-up statements because psql() refuses to run while m_running is false.
    m_running = true;
    // A workshop's set-up: one role, one database it owns.
    if (fresh
        && (!psql(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1 LOGIN").arg(quoted(QLatin1String(Role))))
            || !createDatabase(QString::fromLatin1(Database)))) {
        // stop() may overwrite m_error, so the set-up's message is saved and put back.
        const QString why = m_error;
        stop();
        m_error = why;
        return false;
    }
    return true;
}

bool PgServer::stop()
{
    if (!m_running)
        return true;
    // Cleared before pg_ctl runs, so a failed stop is not retried by the destructor.
    m_running = false;
    return runTool(QStringLiteral("pg_ctl"),
        { QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-D"), socketDir() + QStringLiteral("/data"),
            QStringLiteral("-m"), QStringLiteral("fast") },
        true);
}

bool PgServer::psql(const QString &database, const QString &sql, QString *output)
{
    if (!m_running) {
        m_error = QStringLiteral("the server is not running");
        return false;
    }
    // -X ignores any psqlrc, -A and -t give bare rows, and ON_ERROR_STOP makes a failing statement
    // end psql with a nonzero exit, which runTool reports. psql runs as the test's own user and
    // connects as the superuser through the socket with trust authentication.
    return runTool(QStringLiteral("psql"),
        { QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), socketDir(), QStringLiteral("-U"),
            QString::fromLatin1(Admin), QStringLiteral("-d"), database, QStringLiteral("-c"), sql },
        false, output);
}

bool PgServer::createDatabase(const QString &name)
{
    return psql(QStringLiteral("postgres"),
        QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(quoted(name), quoted(QLatin1String(Role))));
}

bool PgServer::dropDatabase(const QString &name)
{
    // IF EXISTS makes a missing database succeed; FORCE ends the database's open sessions before
    // dropping.
    return psql(
        QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoted(name)));
}

} // namespace kelvane::test
