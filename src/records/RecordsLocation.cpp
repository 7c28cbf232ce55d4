#include "RecordsLocation.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QUrl>

namespace kelvane::records {

namespace {

// The settings an address may carry, passed to libpq as they stand.
const QStringList &passedSettings()
{
    // The query keys allowed besides host, port, user and dbname; any other key makes the parse
    // fail. Built once, on first use, as a function-local static.
    static const QStringList s {
        QStringLiteral("sslmode"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslcrl"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"),
        QStringLiteral("passfile"),
        QStringLiteral("gssencmode"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"),
        QStringLiteral("tcp_user_timeout"),
        QStringLiteral("target_session_attrs"),
    };
    return s;
}

const QStringList &sslModes()
{
    // sslmode values are matched case-sensitively against this list, so "Require" is refused.
    static const QStringList m { QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
        QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full") };
    return m;
}

QString decoded(const QString &part)
{
    // Decodes as UTF-8, so "%2Frun%2Fpostgresql" becomes "/run/postgresql".
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// A value for libpq's key=value form: quoted, with quotes and backslashes escaped.
QString conninfoValue(const QString &value)
{
    // Backslashes are doubled before quotes are escaped; in the other order, the backslash added
    // before each quote would be doubled too. Example: it's becomes 'it\'s'.
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

bool portFrom(const QString &text, int *port)
{
    bool ok = false;
    const int p = text.toInt(&ok);
    // toInt fails on empty or non-numeric text. On any failure *port keeps its previous value.
    if (!ok || p < 1 || p > 65535)
        return false;
    *port = p;
    return true;
}

// fail() compares against this exact text to decide whether the location may be repeated in the
// error.
const QString PasswordAdvice = QStringLiteral(
    "a password does not go into the records' address: put it in ~/.pgpass (or the file PGPASSFILE names)");

} // namespace

bool isServerAddress(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

bool parseRecordsLocation(const QString &location, RecordsLocation *out, QString *error)
{
    // Always returns false, so each check can end with return fail(...). error may be null.
    auto fail = [&](const QString &why) {
        // An address that holds a password is not repeated.
        const bool secret = why == PasswordAdvice;
        if (error)
            *error = secret ? QStringLiteral("the records' address cannot be used: %1").arg(why)
                            : QStringLiteral("the records' address %1 cannot be used: %2").arg(location, why);
        return false;
    };
    RecordsLocation r;
    // Anything else is a file path, stored untrimmed. Only empty or whitespace-only text is
    // refused.
    if (!isServerAddress(location)) {
        if (location.trimmed().isEmpty())
            return fail(QStringLiteral("it is empty"));
        r.kind = RecordsLocation::Kind::File;
        r.file = location;
        *out = r;
        return true;
    }
    r.kind = RecordsLocation::Kind::Server;
    r.url = location;
    // isServerAddress guarantees a "://", so indexOf is not negative and +3 skips past it.
    QString rest = location.mid(location.indexOf(QLatin1String("://")) + 3);

    QString query;
    // The query is cut off first, so a '/' or '@' inside a setting's value cannot split the
    // authority or the path.
    if (const int q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest = rest.left(q);
    }
    QString authority = rest;
    QString path;
    if (const int slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        authority = rest.left(slash);
        path = rest.mid(slash + 1);
    }
    // lastIndexOf keeps any earlier '@' in the user part: "a@b@host" gives the user "a@b". The ':'
    // test runs on the text before decoding.
    if (const int at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        if (userInfo.contains(QLatin1Char(':')))
            return fail(PasswordAdvice);
        r.user = decoded(userInfo);
    }
    if (authority.contains(QLatin1Char(',')))
        return fail(QStringLiteral("it names several hosts; name the workshop server alone"));
    // [v6 address]:port, host:port, host, :port, or nothing.
    QString hostPart = authority;
    QString portPart;
    // "[::1]:5433": close is 4, portPart ":5433", hostPart "::1". Any text after ']' other than
    // ":port" is refused.
    if (hostPart.startsWith(QLatin1Char('['))) {
        const int close = hostPart.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(QStringLiteral("the host's address lacks its closing ]"));
        portPart = hostPart.mid(close + 1);
        hostPart = hostPart.mid(1, close - 1);
        if (!portPart.isEmpty() && !portPart.startsWith(QLatin1Char(':')))
            return fail(QStringLiteral("something follows the host's address"));
        portPart = portPart.mid(1);
    } else if (const int colon = hostPart.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        portPart = hostPart.mid(colon + 1);
        hostPart = hostPart.left(colon);
    }
    r.host = decoded(hostPart);
    // An empty port, as in "host:", leaves port at 0.
    if (!portPart.isEmpty() && !portFrom(portPart, &r.port))
        return fail(QStringLiteral("the port %1 is not a number from 1 to 65535").arg(portPart));
    // Everything after the first '/' is the database name. Without a path the name stays empty
    // unless dbname sets it.
    r.database = decoded(path);

    // Settings apply in order, so host, port, user or dbname in the query override the authority
    // and any earlier setting. An item without '=' gets an empty value.
    for (const QString &item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = decoded(eq < 0 ? item : item.left(eq));
        const QString value = eq < 0 ? QString() : decoded(item.mid(eq + 1));
        if (key == QLatin1String("password"))
            return fail(PasswordAdvice);
        if (key == QLatin1String("host")) {
            r.host = value;
        } else if (key == QLatin1String("port")) {
            if (!portFrom(value, &r.port))
                return fail(QStringLiteral("the port %1 is not a number from 1 to 65535").arg(value));
        } else if (key == QLatin1String("user")) {
            r.user = value;
        } else if (key == QLatin1String("dbname")) {
            r.database = value;
        } else if (passedSettings().contains(key)) {
            if (key == QLatin1String("sslmode") && !sslModes().contains(value))
                return fail(QStringLiteral("sslmode is one of %1").arg(sslModes().join(QLatin1String(", "))));
            // Kept in address order, duplicates included; connectOptions merges them with its
            // defaults.
            r.options.emplace_back(key, value);
        } else {
            return fail(QStringLiteral("the setting %1 is not one the records pass to the server (they take %2)")
                            .arg(key, passedSettings().join(QLatin1String(", "))));
        }
    }
    // Checked last, after dbname has had its chance to set the name.
    if (r.database.isEmpty())
        return fail(QStringLiteral("it names no database (postgresql://USER@HOST/DATABASE)"));
    *out = r;
    return true;
}

QString RecordsLocation::describe() const
{
    if (!isServer())
        return file;
    // Example: user "fitter", empty host, port 0, database "workshop" gives "the workshop server
    // fitter@localhost/workshop". The port appears only when it is set.
    QString where = user.isEmpty() ? QString() : user + QLatin1Char('@');
    where += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (port)
        where += QLatin1Char(':') + QString::number(port);
    return QStringLiteral("the workshop server %1/%2").arg(where, database);
}

QString RecordsLocation::connectOptions() const
{
    // A server out of reach is known within seconds, and a connection whose peer went silent is
    // given up within seconds too, not after the system's minutes.
    std::vector<std::pair<QString, QString>> all = {
        { QStringLiteral("connect_timeout"), QStringLiteral("3") },
        { QStringLiteral("keepalives"), QStringLiteral("1") },
        { QStringLiteral("keepalives_idle"), QStringLiteral("5") },
        { QStringLiteral("keepalives_interval"), QStringLiteral("2") },
        { QStringLiteral("keepalives_count"), QStringLiteral("2") },
        { QStringLiteral("tcp_user_timeout"), QStringLiteral("5000") },
        { QStringLiteral("application_name"), QStringLiteral("kelvane") },
    };
    // An address setting whose key matches a default replaces that value in place, keeping the
    // default's position. Any other setting is appended, once per occurrence, in address order.
    for (const auto &[key, value] : options) {
        bool replaced = false;
        for (auto &d : all) {
            if (d.first == key) {
                d.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            all.emplace_back(key, value);
    }
    QStringList parts;
    for (const auto &[key, value] : all)
        parts << key + QLatin1Char('=') + conninfoValue(value);
    // sslmode=require in the address yields
    // "connect_timeout='3';...;application_name='kelvane';sslmode='require'".
    return parts.join(QLatin1Char(';'));
}

void RecordsLocation::applyTo(QSqlDatabase &db) const
{
    db.setHostName(host);
    // Port 0 is not passed on, so the driver's default stands.
    if (port)
        db.setPort(port);
    db.setUserName(user);
    db.setDatabaseName(database);
    // The default options are sent even when the address sets none.
    db.setConnectOptions(connectOptions());
}

} // namespace kelvane::records
