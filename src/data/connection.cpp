#include "data/connection.h"

#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/pagecheckmemory.h"
#include "data/places.h"
#include "data/queries.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/serverengine.h"
#include "data/serverlocation.h"
#include "data/transaction.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <future>
#include <optional>
#include <system_error>

namespace {

// Long enough for another instance to finish storing a row, short enough
// that a file held for good is reported before the user wonders.
constexpr const char *kConnectOptions = "QSQLITE_BUSY_TIMEOUT=1500";
// The installed stock template: the engine itself refuses every write, for
// root too, whom the file's permissions do not stop.
constexpr const char *kReadOnlyConnectOptions = "QSQLITE_BUSY_TIMEOUT=1500;QSQLITE_OPEN_READONLY";
// Files up to this size are mapped whole for the page check.
constexpr qint64 kCheckMapBytes = qint64(1) << 30;

QString uniqueConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("reckora-%1").arg(counter.fetchAndAddRelaxed(1));
}

// What each open connection's Qt name stands for (a file path or a URI),
// for the code that has only the QSqlDatabase at hand. A Qt connection is
// used on the thread that made it, so each thread keeps its own.
QHash<QString, QString> &locations()
{
    thread_local QHash<QString, QString> byName;
    return byName;
}

DbError badFormat(const QString &path)
{
    return DbError(DbErr::BadFormat,
                   QStringLiteral("Unrecognized database format '%1'.").arg(path));
}

DbError openError(const QString &path, const QSqlError &error)
{
    switch (EngineError::primaryCode(error)) {
    case EngineError::Code::Busy:
    case EngineError::Code::Locked:
        return DbError(DbErr::FileInUse,
                       QStringLiteral("Could not use '%1': the database is in use by another "
                                      "program.")
                           .arg(path));
    case EngineError::Code::NotADb:
        return badFormat(path);
    default:
        if (error.databaseText().contains(QLatin1String("no such table")))
            return badFormat(path);
        return EngineError::toDbError(
            error, path, DbErr::GenericOpen,
            QStringLiteral("Cannot open database '%1': %2").arg(path, error.databaseText()));
    }
}

// The access row is read before any hashing: a file that asks for an absurd
// amount of work, or whose digest cannot be ours, is not one of our files.
StoredPassword readAccess(QSqlDatabase &db, const QString &path)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT Salt, Iterations, Digest FROM tbAccess")))
        throw openError(path, q.lastError());
    if (!q.next()) {
        if (q.lastError().isValid())
            throw openError(path, q.lastError());
        throw badFormat(path);
    }
    const QByteArray salt = q.value(0).toByteArray();
    bool isNumber = false;
    const qlonglong iterations = q.value(1).toLongLong(&isNumber);
    const QByteArray digest = q.value(2).toByteArray();
    // Two rows would leave it open which password counts; passwd refuses
    // such a file too.
    if (q.next())
        throw badFormat(path);
    q.finish();
    if (salt.isEmpty() || digest.size() != Password::kDigestBytes || !isNumber ||
        iterations < Password::minimumIterations() || iterations > Password::kMaxIterations)
        throw badFormat(path);
    return {salt, int(iterations), digest};
}

// Wipes `utf8` when done.
bool digestMatches(QByteArray &utf8, const StoredPassword &access)
{
    const bool same = Password::sameDigest(
        Password::pbkdf2Sha256(utf8, access.salt, access.iterations, Password::kDigestBytes),
        access.digest);
    Password::wipe(utf8);
    return same;
}

// Whether writes will fail: the file and its folder must be writable (the
// engine keeps its journal beside the file), and the engine must agree. The
// last check rewrites the schema version with its own value and rolls back,
// which is the smallest write that needs both the file and a journal.
bool probeReadOnly(QSqlDatabase &db, const QString &path)
{
    const QFileInfo file(path);
    if (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable())
        return true;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return false;
    const int version = q.value(0).toInt();
    q.finish();
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return EngineError::primaryCode(q.lastError()) == EngineError::Code::ReadOnly;
    const bool refused = !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) &&
                         EngineError::primaryCode(q.lastError()) == EngineError::Code::ReadOnly;
    q.exec(QStringLiteral("ROLLBACK"));
    return refused;
}

// SQLite's quick check walks every page and every b-tree of the file: on the
// stock database it costs 2 to 4 ms, on a library of 100 000 calculators
// (70 MB) about 0.3 s once the file is in the disk cache.
void checkPages(QSqlDatabase &db, const QString &path)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // One row "ok" when sound, otherwise one row per fault found; a fault
    // bad enough stops the check itself with an engine error.
    if (q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() &&
        q.value(0).toString() == QLatin1String("ok"))
        return;
    if (std::optional<DbError> e = EngineError::actionable(q.lastError(), path))
        throw *e;
    throw EngineError::damaged(path);
}

// The page check on a read-only connection of its own, made, used and
// removed on the calling thread, as Qt's connections must be. `stop` ends
// it early (the password was wrong: nothing it finds matters any more).
std::optional<DbError> checkPagesApart(const QString &path, const std::atomic<bool> &stop)
{
    const QString name = uniqueConnectionName();
    std::optional<DbError> fault;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;") +
                             QString::fromLatin1(kConnectOptions));
        try {
            if (!db.open())
                throw openError(path, db.lastError());
            if (sqlite3 *engine = EngineError::engineHandle(db))
                sqlite3_progress_handler(
                    engine, 1000,
                    [](void *flag) {
                        return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0;
                    },
                    const_cast<std::atomic<bool> *>(&stop));
            // Pages read through a mapping rather than copied by a system
            // call each: a third less work on a large file. The
            // check's read lock keeps every writer off the file meanwhile.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA mmap_size = %1").arg(kCheckMapBytes));
            checkPages(db, path);
        } catch (const DbError &e) {
            fault = e;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return fault;
}

// On a thread of its own; where no thread can be had, when its result is
// asked for.
template <class F> auto runApart(const F &work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, work);
    }
}

void exec(QSqlDatabase &db, const QString &sql, const QString &path)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw EngineError::toDbError(
            q.lastError(), path, DbErr::WriteFailed,
            QStringLiteral("Cannot create '%1': %2").arg(path, q.lastError().databaseText()));
}

// Whether the file was made by an earlier release (see migrate).
bool needsMigration(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() &&
           q.value(0).toInt() < Schema::kVersion;
}

// Files made by an earlier release get what a new file is built with: the
// indexes the tree and the unit lists are read by. All or nothing, and
// never on a file that cannot be written. A file that cannot be brought up
// to date still opens: it only reads more slowly.
void migrate(QSqlDatabase &db, const QString &path)
{
    try {
        Transaction t(db);
        for (const char *sql : Schema::kIndexes)
            exec(db, QString::fromLatin1(sql), path);
        for (const char *sql : Schema::kNameIndexes) {
            // Names an older release stored twice keep their rows; that
            // index waits until they are renamed. A failed statement undoes
            // only itself.
            QSqlQuery q(db);
            if (!q.exec(QString::fromLatin1(sql)) &&
                EngineError::primaryCode(q.lastError()) != EngineError::Code::Constraint)
                throw EngineError::toDbError(q.lastError(), path, DbErr::WriteFailed,
                                             q.lastError().databaseText());
        }
        exec(db, QStringLiteral("PRAGMA user_version = %1").arg(Schema::kVersion), path);
        t.commit();
    } catch (const DbError &e) {
        // An index is built from every row: a damaged page it meets is
        // reported, not taken for a file that cannot be written.
        if (e.number() == DbErr::Damaged)
            throw;
    }
}

} // namespace

// The checks beginOpen() started. The futures come last: they are destroyed
// first, and that waits for their threads, which use the members above.
struct Connection::Checks {
    std::atomic<bool> stop{false};
    bool stockTemplate = false;                // opened read-only whatever the file allows
    StoredPassword access;                     // the file's access row
    bool digestComputed = false;               // false: an unlock record vouched for the password
    QByteArray utf8;                           // the password, wiped once hashed
    std::future<bool> digest;                  // whether the password gives the stored digest
    std::future<std::optional<DbError>> pages; // what the page check found wrong
    ~Checks()
    {
        stop = true;
        if (digest.valid())
            digest.wait();
        Password::wipe(utf8);
    }
};

Connection::Connection() : m_name(uniqueConnectionName())
{
}

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &databasePath, const QString &password)
{
    beginOpen(databasePath, password);
    finishOpen();
}

void Connection::beginOpen(const QString &databasePath, const QString &password)
{
    if (isOpen() || m_checks)
        throw DbError(DbErr::AlreadyOpen,
                      QStringLiteral("Operation is not allowed when the object is open."));
    if (ServerLocation::isServer(databasePath)) {
        openServer(databasePath, true);
        return;
    }
    if (!QFileInfo(databasePath).isFile())
        throw DbError(DbErr::FileNotFound,
                      QStringLiteral("Could not find file '%1'.").arg(databasePath));

    // Looked at before the engine opens the file: its first read replays a
    // journal that a writer left behind, and that changes the file.
    const PageCheckMemory memory = PageCheckMemory::forUser();
    const std::optional<PageCheckMemory::Fingerprint> before =
        PageCheckMemory::fingerprint(databasePath);
    const bool pagesKnownSound =
        before && !PageCheckMemory::hasJournal(databasePath) && memory.isKnownSound(*before);

    StoredPassword access;
    const bool stockTemplate = isStockTemplate(databasePath);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(databasePath);
        db.setConnectOptions(
            QString::fromLatin1(stockTemplate ? kReadOnlyConnectOptions : kConnectOptions));
        try {
            if (!db.open())
                throw openError(databasePath, db.lastError());
            access = readAccess(db, databasePath);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw;
        }
    }
    // The digest's rounds and the walk over every page are most of the
    // time to open a file: they run beside each other and beside whatever
    // the caller reads meanwhile, each unless it is vouched for.
    auto checks = std::make_unique<Checks>();
    checks->stockTemplate = stockTemplate;
    checks->access = access;
    if (m_unlockRecords && m_unlockRecords->vouchesFor(databasePath, access)) {
        checks->digest = std::async(std::launch::deferred, [] { return true; });
    } else {
        checks->digestComputed = true;
        checks->utf8 = password.toUtf8();
        checks->digest =
            runApart([utf8 = &checks->utf8, access] { return digestMatches(*utf8, access); });
    }
    if (pagesKnownSound)
        checks->pages = std::async(std::launch::deferred, [] { return std::optional<DbError>(); });
    else
        checks->pages = runApart([path = databasePath, stop = &checks->stop, memory, before] {
            std::optional<DbError> fault = checkPagesApart(path, *stop);
            // Remembered only as it was checked: a file written meanwhile
            // (its change counter moved) is checked again next time. A
            // fault forgets it, unless the check was only cut short.
            if (!fault && before && PageCheckMemory::fingerprint(path) == before)
                memory.remember(*before);
            else if (fault && !*stop)
                memory.forget(path);
            return fault;
        });
    m_path = databasePath;
    m_engine = Engine::File;
    rememberLocation();
    m_readOnly.reset();
    m_checks = std::move(checks);
}

void Connection::finishOpen()
{
    // A server library is whole once connected: beginOpen() did it all.
    if (!m_checks && m_serverOpen)
        return;
    if (!m_checks)
        throw DbError::objectClosed();
    std::unique_ptr<Checks> checks = std::move(m_checks);
    try {
        if (!checks->digest.get())
            throw DbError(DbErr::BadPassword, QStringLiteral("Not a valid password."));
        // A damaged file is refused whole at start-up, rather than
        // failing later in whichever window meets the bad page.
        if (std::optional<DbError> fault = checks->pages.get())
            throw *fault;
        QSqlDatabase db = database();
        if (checks->stockTemplate) {
            m_readOnly = true;
        } else if (needsMigration(db)) {
            m_readOnly = probeReadOnly(db, m_path);
            if (!*m_readOnly)
                migrate(db, m_path);
        }
        if (m_unlockRecords && checks->digestComputed)
            m_unlockRecords->remember(m_path, checks->access);
    } catch (...) {
        checks.reset(); // stops the page check and waits for it
        close();
        throw;
    }
}

void Connection::close()
{
    m_checks.reset();
    locations().remove(m_name);
    const bool server = m_serverOpen;
    m_serverOpen = false;
    m_readOnlyReason.reset();
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (server)
            ServerEngine::releaseStatements(db);
        else
            Recordset::releaseStatements(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_path.clear();
    m_readOnly.reset();
    m_engine = Engine::File;
}

bool Connection::isOpen() const
{
    if (m_serverOpen)
        return QSqlDatabase::contains(m_name);
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    if (!isOpen())
        throw DbError::objectClosed();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (m_serverOpen && !db.isOpen())
        reconnect();
    return db;
}

void Connection::rememberLocation()
{
    locations().insert(m_name, m_path);
}

QString Connection::locationOf(const QSqlDatabase &db)
{
    return locations().value(db.connectionName(), db.databaseName());
}

QString Connection::displayName() const
{
    if (!m_serverOpen)
        return QFileInfo(m_path).fileName();
    return ServerEngine::displayName(database());
}

bool Connection::inTransaction() const
{
    const QSqlDatabase db = database();
    if (sqlite3 *handle = EngineError::engineHandle(db))
        return !sqlite3_get_autocommit(handle);
    return Transaction::isOpenOn(db);
}

bool Connection::isReadOnly() const
{
    if (m_serverOpen) {
        if (!m_readOnly) {
            m_readOnlyReason = serverReadOnlyReason();
            m_readOnly = m_readOnlyReason.has_value();
        }
        return *m_readOnly;
    }
    if (!m_readOnly) {
        // Asked of an open connection only; a closed one stores nothing.
        if (!isOpen())
            return false;
        QSqlDatabase db = database();
        m_readOnly = probeReadOnly(db, m_path);
    }
    return *m_readOnly;
}

void Connection::requireWritable() const
{
    (void)database();
    if (isReadOnly())
        throw m_serverOpen ? *m_readOnlyReason : EngineError::readOnly(m_path);
}

void Connection::changePassword(const QString &newPassword, int iterations)
{
    if (m_serverOpen)
        throw DbError(DbErr::WriteFailed,
                      QStringLiteral("The library %1 has no password of its own: the server's "
                                     "authentication decides who may open it.")
                          .arg(displayName()));
    requireWritable();
    QSqlDatabase db = database();
    auto failure = [this](const QSqlQuery &q) {
        return EngineError::toDbError(q.lastError(), m_path, DbErr::WriteFailed,
                                      QStringLiteral("The password could not be changed: %1")
                                          .arg(q.lastError().databaseText()));
    };
    Transaction t(db);
    if (iterations == 0) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(Sql::kAccessIterations)) || !q.next())
            throw failure(q);
        iterations = q.value(0).toInt();
    }
    const QByteArray salt = Password::newSalt();
    QByteArray utf8 = newPassword.toUtf8();
    const QByteArray digest = Password::pbkdf2Sha256(utf8, salt, iterations);
    Password::wipe(utf8);
    QSqlQuery q(db);
    q.prepare(QString::fromLatin1(Sql::kSetAccess));
    q.addBindValue(salt);
    q.addBindValue(iterations);
    q.addBindValue(digest);
    if (!q.exec())
        throw failure(q);
    // open() checked that there is exactly one row.
    if (q.numRowsAffected() != 1)
        throw DbError(DbErr::WriteFailed,
                      QStringLiteral("The password could not be changed: the file holds %1 "
                                     "password rows")
                          .arg(q.numRowsAffected()));
    t.commit();
}

void Connection::create(const QString &databasePath, const QString &password, int iterations)
{
    if (QFileInfo::exists(databasePath))
        throw DbError(DbErr::WriteFailed,
                      QStringLiteral("File '%1' already exists.").arg(databasePath));
    if (iterations < Password::minimumIterations() || iterations > Password::kMaxIterations)
        throw DbError(DbErr::WriteFailed,
                      QStringLiteral("The password needs %1 to %2 iterations, not %3.")
                          .arg(Password::minimumIterations())
                          .arg(Password::kMaxIterations)
                          .arg(iterations));
    const QString name = uniqueConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        db.setConnectOptions(QString::fromLatin1(kConnectOptions));
        try {
            if (!db.open())
                throw openError(databasePath, db.lastError());
            Transaction transaction(db);
            for (const char *sql : Schema::kTables)
                exec(db, QString::fromLatin1(sql), databasePath);
            for (const char *sql : Schema::kIndexes)
                exec(db, QString::fromLatin1(sql), databasePath);
            for (const char *sql : Schema::kNameIndexes)
                exec(db, QString::fromLatin1(sql), databasePath);
            exec(db, QStringLiteral("PRAGMA user_version = %1").arg(Schema::kVersion),
                 databasePath);

            const QByteArray salt = Password::newSalt();
            QByteArray utf8 = password.toUtf8();
            const QByteArray digest = Password::pbkdf2Sha256(utf8, salt, iterations);
            Password::wipe(utf8);
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("INSERT INTO tbAccess (Salt, Iterations, Digest) VALUES (?, ?, ?)"));
            q.addBindValue(salt);
            q.addBindValue(iterations);
            q.addBindValue(digest);
            if (!q.exec())
                throw EngineError::toDbError(q.lastError(), databasePath, DbErr::WriteFailed,
                                             q.lastError().databaseText());
            transaction.commit();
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
