/*
 * Splits a PostgreSQL connection URI into the parts shown to the user and an option string for
 * Qt's driver. parse() lets libpq take the URI apart, copies some keys into fields and passes the
 * given keys, quoted, on to the driver options, except a password. Problems go into the error
 * field and are not thrown, so a caller checks isValid() before using driverOptions. displayName()
 * works on the parsed fields.
 */
#include "data/serverlocation.h"

#include <libpq-fe.h>

#include <memory>

namespace {

// Qt's driver hands its connect options to libpq as one conninfo string;
// values are quoted as libpq reads them there.
QString quotedValue(const QString &value)
{
    QString v = value;
    // Backslashes are doubled first; done after the quotes, this would also double the backslash
    // that escapes a quote. The value a'b comes out as 'a\'b'.
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + v + u'\'';
}

// Waiting for an unreachable host blocks the window; libpq waits for ever
// unless told otherwise.
constexpr const char *kDefaultConnectTimeout = "10";

} // namespace

bool ServerLocation::isServer(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://")) ||
           location.startsWith(QLatin1String("postgres://"));
}

ServerLocation ServerLocation::parse(const QString &uri)
{
    ServerLocation l;
    l.uri = uri;
    char *message = nullptr;
    const QByteArray utf8 = uri.toUtf8();
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(utf8.constData(), &message), &PQconninfoFree);
    // A null result means libpq could not parse the text. Its message, when there is one, was
    // allocated by libpq and goes back through PQfreemem, which accepts null.
    if (!options) {
        l.error = message ? QString::fromUtf8(message).trimmed()
                          : QStringLiteral("the address cannot be read");
        PQfreemem(message);
        return l;
    }
    QStringList driver;
    bool timeoutGiven = false;
    for (const PQconninfoOption *o = options.get(); o->keyword; ++o) {
        // libpq lists the keys it knows; a null value marks one the URI does not give.
        if (!o->val)
            continue;
        const QString key = QString::fromLatin1(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        if (key == QLatin1String("password")) {
            l.error = QStringLiteral(
                "the address holds a password, which other users of this machine can read; put "
                "it in ~/.pgpass (or the file PGPASSFILE names) instead, and leave it out of "
                "the address");
            continue;
        }
        // Qt's driver turns every ';' of its options into a blank.
        if (value.contains(u';') && l.error.isEmpty())
            l.error = QStringLiteral("the value of %1 holds a ';', which cannot reach the server")
                          .arg(key);
        if (key == QLatin1String("dbname"))
            l.dbname = value;
        else if (key == QLatin1String("user"))
            l.user = value;
        else if (key == QLatin1String("host"))
            l.hosts = value.split(u',');
        else if (key == QLatin1String("port"))
            l.port = value;
        else if (key == QLatin1String("connect_timeout"))
            timeoutGiven = true;
        driver.append(key + u'=' + quotedValue(value));
    }
    // A timeout given in the URI stands, even 0, with which libpq waits without limit.
    if (!timeoutGiven)
        driver.append(QStringLiteral("connect_timeout=") + QLatin1String(kDefaultConnectTimeout));
    l.driverOptions = driver.join(u';');
    return l;
}

QString ServerLocation::displayName() const
{
    const QString db =
        dbname.isEmpty() ? (user.isEmpty() ? QStringLiteral("the default library") : user) : dbname;
    // A socket folder is this machine.
    QStringList shown;
    // The hosts "/run/postgresql,db1" are shown as "localhost,db1".
    for (const QString &h : hosts)
        shown.append(h.startsWith(u'/') || h.startsWith(u'@') ? QStringLiteral("localhost") : h);
    const QString host = shown.isEmpty() ? QStringLiteral("localhost") : shown.join(u',');
    return QStringLiteral("%1 on %2").arg(db, host);
}

QString ServerLocation::displayName(const QString &uri)
{
    return parse(uri).displayName();
}
