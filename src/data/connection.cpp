#include "data/connection.h"

#include "data/dberror.h"
#include "data/schema.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// SQLite's primary result codes that opening can meet.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteNotADb = 26;

QString uniqueConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("reckora-%1").arg(counter.fetchAndAddRelaxed(1));
}

int sqliteCode(const QSqlError &error)
{
    // Extended codes carry the primary code in the low byte.
    return error.nativeErrorCode().toInt() & 0xff;
}

DbError openError(const QString &path, const QSqlError &error)
{
    switch (sqliteCode(error)) {
    case kSqliteBusy:
    case kSqliteLocked:
        return DbError(DbErr::FileInUse,
                       QStringLiteral("Could not use '%1'; file already in use.").arg(path));
    case kSqliteNotADb:
        return DbError(DbErr::BadFormat,
                       QStringLiteral("Unrecognized database format '%1'.").arg(path));
    default:
        if (error.text().contains(QLatin1String("no such table")))
            return DbError(DbErr::BadFormat,
                           QStringLiteral("Unrecognized database format '%1'.").arg(path));
        return DbError(DbErr::GenericOpen,
                       QStringLiteral("Cannot open database '%1': %2").arg(path, error.text()));
    }
}

void exec(QSqlDatabase &db, const QString &sql, const QString &path)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw openError(path, q.lastError());
}

} // namespace

Connection::Connection() : m_name(uniqueConnectionName())
{
}

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &databasePath, const QString &password)
{
    if (isOpen())
        throw DbError(DbErr::AlreadyOpen,
                      QStringLiteral("Operation is not allowed when the object is open."));
    if (!QFileInfo(databasePath).isFile())
        throw DbError(DbErr::FileNotFound,
                      QStringLiteral("Could not find file '%1'.").arg(databasePath));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(databasePath);
        // Never create a missing file, and give up quickly on a file that
        // another program holds locked.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=300"));
        try {
            if (!db.open())
                throw openError(databasePath, db.lastError());
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT Salt, Iterations, Digest FROM tbAccess")))
                throw openError(databasePath, q.lastError());
            if (!q.next())
                throw DbError(
                    DbErr::BadFormat,
                    QStringLiteral("Unrecognized database format '%1'.").arg(databasePath));
            const QByteArray salt = q.value(0).toByteArray();
            const int iterations = q.value(1).toInt();
            const QByteArray digest = q.value(2).toByteArray();
            q.finish();
            if (iterations < 1 ||
                !Password::sameDigest(
                    Password::pbkdf2Sha256(password.toUtf8(), salt, iterations, int(digest.size())),
                    digest))
                throw DbError(DbErr::BadPassword, QStringLiteral("Not a valid password."));
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw;
        }
    }
    m_path = databasePath;
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_path.clear();
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    if (!isOpen())
        throw DbError(DbErr::ObjectClosed,
                      QStringLiteral("Operation is not allowed when the object is closed."));
    return QSqlDatabase::database(m_name, false);
}

void Connection::beginTrans()
{
    QSqlDatabase db = database();
    if (!db.transaction())
        throw DbError(DbErr::WriteFailed, db.lastError().text());
}

void Connection::commitTrans()
{
    QSqlDatabase db = database();
    if (!db.commit())
        throw DbError(DbErr::WriteFailed, db.lastError().text());
}

void Connection::rollbackTrans()
{
    QSqlDatabase db = database();
    if (!db.rollback())
        throw DbError(DbErr::WriteFailed, db.lastError().text());
}

void Connection::create(const QString &databasePath, const QString &password, int iterations)
{
    if (QFileInfo::exists(databasePath))
        throw DbError(DbErr::WriteFailed,
                      QStringLiteral("File '%1' already exists.").arg(databasePath));
    const QString name = uniqueConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        try {
            if (!db.open())
                throw openError(databasePath, db.lastError());
            db.transaction();
            for (const char *sql : Schema::kTables)
                exec(db, QString::fromLatin1(sql), databasePath);
            for (const char *sql : Schema::kIndexes)
                exec(db, QString::fromLatin1(sql), databasePath);
            const QByteArray salt = Password::newSalt();
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("INSERT INTO tbAccess (Salt, Iterations, Digest) VALUES (?, ?, ?)"));
            q.addBindValue(salt);
            q.addBindValue(iterations);
            q.addBindValue(Password::pbkdf2Sha256(password.toUtf8(), salt, iterations));
            if (!q.exec())
                throw openError(databasePath, q.lastError());
            if (!db.commit())
                throw openError(databasePath, db.lastError());
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            QFile::remove(databasePath);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
