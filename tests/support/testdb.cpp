#include "testdb.h"

#include "data/calculatorrow.h"
#include "data/dberror.h"
#include "data/modmain.h"

#include <QSqlError>
#include <QSqlQuery>

TestDb::TestDb(const QString &password, int iterations)
    : m_path(m_dir.filePath(QStringLiteral("VurAZ.mdb"))), m_password(password),
      m_prevConnection(gConnection), m_prevRecordset(gRecordset)
{
    Connection::create(m_path, password, iterations);
    connection.open(m_path, password);
    gConnection = &connection;
    gRecordset = &recordset;
}

TestDb::~TestDb()
{
    recordset.close();
    gConnection = m_prevConnection;
    gRecordset = m_prevRecordset;
}

void TestDb::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(connection.database());
    if (!q.prepare(sql))
        throw DbError(DbErr::SyntaxError, q.lastError().text());
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        throw DbError(DbErr::WriteFailed, q.lastError().text());
}

void TestDb::addGroup(const QString &gid, const QString &name, const QString &df)
{
    exec(QStringLiteral("INSERT INTO tbGroup VALUES (?, ?, '000000000000', 'UDGCODEIST', '10', ?)"),
         {gid, name, df});
}

void TestDb::addProperty(const QString &id, const QString &name, const QString &df)
{
    exec(QStringLiteral("INSERT INTO tbProperty VALUES (?, ?, ?)"), {id, name, df});
}

void TestDb::addUnit(const QString &uid, const QString &name, double factor, const QString &propId,
                     const QString &df)
{
    exec(QStringLiteral("INSERT INTO tbUnits VALUES (?, ?, ?, ?, ?)"),
         {uid, name, factor, propId, df});
}

void TestDb::addCalculator(const Calculator &c)
{
    CalculatorRow row{c.id, c.gid, c.title, {}, {}, {}, c.comments, c.df};
    for (const Io &io : c.inputs) {
        row.inputs.append({io.label, io.symbol, {}});
        row.unitIdList += io.unitId + u',';
    }
    for (const Io &io : c.outputs) {
        row.outputs.append({io.label, io.symbol, io.formula});
        row.unitIdList += io.unitId + u',';
    }
    exec(insertCalculatorSql(), row.columns());
}
