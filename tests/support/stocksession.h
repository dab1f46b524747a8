#pragma once

#include "data/connection.h"
#include "data/modmain.h"

#include <QString>

// A library installed as gConnection for the suite's own calculations (the
// stock library beside a command-line run, say); the connection before it
// comes back afterwards.
class StockSession {
public:
    StockSession(const QString &path, const QString &password) : m_prevConnection(gConnection)
    {
        connection.open(path, password);
        gConnection = &connection;
    }
    ~StockSession() { gConnection = m_prevConnection; }
    StockSession(const StockSession &) = delete;
    StockSession &operator=(const StockSession &) = delete;

    Connection connection;

private:
    Connection *m_prevConnection;
};
