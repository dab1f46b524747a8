#pragma once

#include <QString>
#include <stdexcept>

// What every failing data operation throws: a number the caller can test and
// a description it can show. The numbers follow the classic desktop database
// engines, so messages read the same way users know them.
class DbError : public std::runtime_error {
public:
    DbError(int number, const QString &description)
        : std::runtime_error(description.toStdString()), m_number(number),
          m_description(description)
    {
    }

    // An operation on a closed recordset or connection (3704).
    [[nodiscard]] static DbError objectClosed();

    [[nodiscard]] int number() const { return m_number; }
    [[nodiscard]] const QString &description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

namespace DbErr {
constexpr int Overflow = 6;            // a converted value does not fit its type
constexpr int DivisionByZero = 11;     // a unit factor of zero
constexpr int GenericOpen = 3004;      // the database file cannot be opened or read
constexpr int NoCurrentRecord = 3021;  // a field read or write with EOF or BOF true
constexpr int DuplicateKey = 3022;     // a new row's id is already taken
constexpr int FileNotFound = 3024;     // the database file does not exist
constexpr int DiskFull = 3026;         // the disk (or the file's size limit) is full
constexpr int DatabaseReadOnly = 3027; // the file or its folder cannot be written
constexpr int BadPassword = 3031;      // the password does not match the file's
constexpr int DiskError = 3043;        // the disk or the network failed under the file
constexpr int FileInUse = 3045;        // another program holds the file when opening
constexpr int Damaged = 3049;          // the file is corrupt: pages or header unreadable
constexpr int NoSuchTable = 3078;      // a query names a table the file lacks
constexpr int SyntaxError = 3131;      // the SQL text cannot be run
constexpr int InUse = 3218;            // another program holds the file after opening
constexpr int ReadOnly = 3251;         // a write on a read-only recordset
constexpr int NoSuchField = 3265;      // a field index outside the row
constexpr int BadFormat = 3343;        // the file is not a Reckora database
constexpr int WriteFailed = 3359;      // the engine refused to store a row
constexpr int ObjectClosed = 3704;     // an operation on a closed recordset or connection
constexpr int AlreadyOpen = 3705;      // Open on a recordset that is already open
} // namespace DbErr

inline DbError DbError::objectClosed()
{
    return DbError(DbErr::ObjectClosed,
                   QStringLiteral("Operation is not allowed when the object is closed."));
}
