#pragma once

#include "data/connection.h"
#include "data/recordset.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh database file in a temporary folder, opened and installed as
// gConnection / gRecordset for the lifetime of the object. Cheap password
// hashing keeps the suites fast.
class TestDb {
public:
    struct Io {
        QString label;
        QString unitId;  // decimal text; "9999" for no unit
        QString formula; // outputs only
        QString symbol = {};
    };
    struct Calculator {
        QString id;
        QString gid;
        QString title;
        QList<Io> inputs;
        QList<Io> outputs;
        QString comments = {};
        QString df = QStringLiteral("0");
    };

    explicit TestDb(const QString &password = QStringLiteral("secret"), int iterations = 2);
    ~TestDb();

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString dir() const { return m_dir.path(); }
    [[nodiscard]] const QString &password() const { return m_password; }

    // Runs raw SQL on the fixture's own connection (throws on failure).
    void exec(const QString &sql, const QVariantList &params = {});

    void addGroup(const QString &gid, const QString &name, const QString &df = QStringLiteral("0"));
    void addProperty(const QString &id, const QString &name,
                     const QString &df = QStringLiteral("0"));
    void addUnit(const QString &uid, const QString &name, double factor, const QString &propId,
                 const QString &df = QStringLiteral("0"));
    void addCalculator(const Calculator &c);

    Connection connection;
    Recordset recordset;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_password;
    Connection *m_prevConnection;
    Recordset *m_prevRecordset;
};
