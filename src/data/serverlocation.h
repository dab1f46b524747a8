#pragma once

#include <QString>
#include <QStringList>

// A library on a PostgreSQL server, named by a libpq connection URI
// ("postgresql://user@host:port/dbname?sslmode=require"). libpq itself reads
// the URI, so every form it accepts (several hosts, target_session_attrs,
// sockets as "?host=/run/postgresql") means what it means to psql.
//
// The password never comes from the URI: a command line is visible to every
// user of the machine and a settings file is read by backups and editors.
// libpq finds it in ~/.pgpass (PGPASSFILE) or PGPASSWORD, or the server
// authenticates the user by other means (peer, certificates).
struct ServerLocation {
    QString uri;           // as given
    QString dbname;        // empty: libpq's default (the user's name)
    QString user;          // empty: libpq's default
    QStringList hosts;     // as given; empty: the default socket
    QString port;          // as given ("5432", "5432,5433"); empty: the default
    QString driverOptions; // every given key as "key='value'" for Qt's driver, ';'-separated
    QString error;         // why the URI cannot be used; empty when it can

    [[nodiscard]] bool isValid() const { return error.isEmpty(); }

    // Whether `location` is a server URI rather than a file path.
    [[nodiscard]] static bool isServer(const QString &location);
    [[nodiscard]] static ServerLocation parse(const QString &uri);

    // How a window title or a message names it: "dbname on host".
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] static QString displayName(const QString &uri);
};
