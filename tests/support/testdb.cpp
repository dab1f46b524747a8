#include "testdb.h"

#include "data/dberror.h"
#include "data/modmain.h"
#include "data/schema.h"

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
    namespace M = Schema::Col::Main;
    QVariantList row(M::Count);
    row[M::ID] = c.id;
    row[M::GID] = c.gid;
    row[M::Title] = c.title;
    row[M::NoIn] = QString::number(c.inputs.size());
    row[M::NoOut] = QString::number(c.outputs.size());
    QString units;
    for (int k = 0; k < c.inputs.size(); ++k) {
        row[M::InLabel1 + k] = c.inputs[k].label;
        row[M::InSymbol1 + k] = c.inputs[k].symbol;
        units += c.inputs[k].unitId + u',';
    }
    for (int k = 0; k < c.outputs.size(); ++k) {
        row[M::OutLabel1 + k] = c.outputs[k].label;
        row[M::OutSymbol1 + k] = c.outputs[k].symbol;
        row[M::Formula1 + k] = c.outputs[k].formula;
        units += c.outputs[k].unitId + u',';
    }
    row[M::UnitIdList] = units;
    row[M::Comments] = c.comments;
    row[M::DF] = c.df;
    QStringList marks(M::Count, QStringLiteral("?"));
    exec(QStringLiteral("INSERT INTO tbMain VALUES (%1)").arg(marks.join(u',')), row);
}
