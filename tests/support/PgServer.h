#pragma once
// A PostgreSQL 15 server of the test's own: a new cluster made with initdb in a temporary folder,
// started with pg_ctl on a Unix socket in that folder and no TCP port, and stopped (pg_ctl stop -m
// fast) when the object goes, also when a test failed. A test that crashes leaves no server behind
// either: a watchdog started beside it stops the server and removes the folder once the test's
// process is gone.
//
// PostgreSQL refuses to run as root: a test run as root runs the server as the unprivileged user
// `nobody`, which owns the folder. Connections come through the socket with trust authentication,
// as the superuser `admin` (for the test's own set-up) or as the role `fitter`, which owns the
// databases made for the records, as a workshop's server would be set up.
//
// The binaries are taken from /usr/lib/postgresql/15/bin (KELVANE_PG_BIN overrides it). When they
// are missing, start() fails and says which package to install; a test never skips for it.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kelvane::test {

class PgServer {
public:
    // The role the records connect as, and the database start() makes for it.
    static constexpr const char *Role = "fitter";
    static constexpr const char *Database = "workshop";

    PgServer() = default;
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // The first call makes the cluster (initdb, the role `fitter` and its database `workshop`) and
    // starts the server; a later one starts it again on the same cluster after stop(). False with
    // error() saying why.
    bool start();
    // Stops the server (pg_ctl stop -m fast: open connections are cut); the cluster stays.
    bool stop();
    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }

    // The folder that holds the socket (and the cluster, under data/).
    QString socketDir() const;
    // postgresql://fitter@/DB?host=<socket folder>: where the records of `database` are.
    QString url(const QString &database = QString::fromLatin1(Database)) const;

    // A new empty database owned by `fitter`. False with error() when it could not be made.
    bool createDatabase(const QString &name);
    // Drops a database (its connections are cut first).
    bool dropDatabase(const QString &name);
    // Runs SQL through psql as the superuser on `database`; the rows (unaligned, tuples only) in
    // `output`. False with error() (psql's message) when a statement failed.
    bool psql(const QString &database, const QString &sql, QString *output = nullptr);

    // Where the binaries are looked for.
    static QString binDir();

private:
    bool runTool(const QString &tool, const QStringList &arguments, bool asServerUser, QString *output = nullptr,
        int timeoutMs = 60000);
    bool startWatchdog();

    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_made = false;
    bool m_running = false;
    QString m_error;
};

} // namespace kelvane::test
