#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class Connection;
class QFile;
class QIODevice;

// Calculators moved between databases as a JSON file: each calculator with
// its group, and its units by property and unit name with their factors, so
// nothing depends on the ids of the database it came from.
namespace Exchange {

inline constexpr const char *kFormatName = "reckora-calculators";
inline constexpr int kFormatVersion = 1;

// A file that cannot be read or is not one of ours, or data that cannot be
// written into one: the message says where.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) {}
    [[nodiscard]] QString message() const { return QString::fromStdString(what()); }
};

// Where an export's bytes go, piece by piece and in order. It throws to
// end the export: an Error, or an exception of the caller's own.
using Sink = std::function<void(QByteArrayView)>;

// Writes the calculators `ids` (every calculator, in table order, when
// empty) as a file to `write`, in the bytes QJsonDocument writes, indented,
// for the whole; returns how many it wrote. It holds one calculator at a
// time and the groups and units seen, whatever the library's size: the
// calculators are read twice, first to check them all, then to write each.
// So an Error for an id with no calculator or a calculator whose data
// cannot be told by name (a unit or group missing), and a DbError when the
// database cannot be read, come before the first byte; a failure after
// that (the database failing the second time, `write` throwing) leaves
// what was written unfinished.
qsizetype exportCalculators(Connection &connection, const QStringList &ids, const Sink &write);

// The largest file import reads. The file is mapped into memory, not read
// into it: the system reads its pages as the import comes to them and can
// let them go again. A source that cannot be mapped (standard input, a pipe,
// a device) is first copied to a temporary file.
inline constexpr qint64 kMaxFileSize = 4LL * 1024 * 1024 * 1024;
// The limit in force: kMaxFileSize, or the lower one of a FileSizeLimit.
[[nodiscard]] qint64 maxFileSize();
// maxFileSize() as the help and the messages give it: "4 GB".
[[nodiscard]] QString maxFileSizeText();

// Lowers the limit while it lives, so that a test can show a source being
// refused without gigabytes of it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    qint64 m_previous;
};

// A file's contents, read and checked, by name as the file gives them.
struct FileUnit {
    QString name;
    double factor = 1;
};

struct FileProperty {
    QString name;
    QList<FileUnit> units;
};

struct FileIo {
    QString label;
    QString symbol;
    std::optional<std::pair<QString, QString>> unit; // property, unit; none: no unit
    QString formula;
};

struct FileCalculator {
    QString title;
    QString group;
    QString description;
    bool hidden = false;
    QList<FileIo> inputs;
    QList<FileIo> outputs;
};

// An import file, read and checked without any database. It holds the
// file's bytes, mapped or in memory, and its properties; the calculators
// are read again from the bytes, one at a time, whenever they are wanted,
// so nothing more than the file itself is ever held. Throws Error: "not a
// JSON file: ... at byte N" for text that is not JSON, else what the file
// lacks and where.
class File {
public:
    explicit File(QByteArray bytes);

    [[nodiscard]] const QList<FileProperty> &properties() const { return m_properties; }
    [[nodiscard]] qsizetype calculatorCount() const { return m_count; }
    // Each calculator in the file's order.
    void forEachCalculator(const std::function<void(const FileCalculator &)> &use) const;

    // Where the bytes are kept: a QByteArray, or a file mapped (see
    // readFile).
    struct Bytes;
    explicit File(std::shared_ptr<const Bytes> bytes);

private:
    std::shared_ptr<const Bytes> m_held;
    QByteArrayView m_bytes;
    QList<FileProperty> m_properties;
    qsizetype m_calculatorsAt = 0; // the calculators' list in m_bytes
    qsizetype m_count = 0;
};

// The file at `path`, mapped (a device or a pipe at `path` copied first),
// read and checked. Throws Error naming the file: "cannot read PATH: ...",
// "PATH: the file is larger than 4 GB, the most import reads", or what
// File says, with "PATH: " before it.
[[nodiscard]] File readFile(const QString &path);
// What `device` holds, read to its end, as the file `name`: copied to a
// scratchFile() and mapped, so that neither the bytes nor the file outlive
// the File. Read in pieces, so that a source without end (a device, a pipe
// that never closes) stops at the limit. Throws Error as readFile.
[[nodiscard]] File readFile(QIODevice &device, const QString &name);

// An empty temporary file in QDir::tempPath(), open to write and read back,
// whose name is removed as soon as it is made: it lasts while it is open and
// leaves nothing behind however the program ends. Not open when it could
// not be made; its errorString() says why.
[[nodiscard]] std::unique_ptr<QFile> scratchFile();

// Where an import hands what it lists, one item at a time as it comes to
// each, instead of keeping the lists in its ImportResult: a caller that
// writes them out holds none of them, however many calculators the file
// has. What it is handed stands only once the import is committed. A throw
// from any of these ends the import and undoes every write.
class ImportSink {
public:
    virtual ~ImportSink() = default;
    // A calculator stored: its new id and its title as stored.
    virtual void imported(const QString &id, const QString &title) = 0;
    // Why an item cannot be imported under its name.
    virtual void clash(const QString &what) = 0;
    // What was stored under another name (with rename).
    virtual void renamed(const QString &what) = 0;
    // A calculator left out (with skipExisting).
    virtual void skipped(const QString &what) = 0;
    // Every item has been handed on and the import is about to be
    // committed: the last moment to refuse it. Not called when clashes
    // undo the import.
    virtual void beforeCommit() {}
};

struct ImportOptions {
    bool rename = false;       // a clashing calculator or unit goes in as "name (2)"
    bool skipExisting = false; // a calculator whose title its group has is left out
    // Takes the lists ImportResult would keep; they stay empty then.
    ImportSink *sink = nullptr;
};

struct ImportResult {
    struct Imported {
        QString id;
        QString title;
    };
    // These four are filled only when no ImportSink takes them.
    QList<Imported> calculators;
    QStringList clashes; // why items could not be imported under their names
    QStringList renamed; // what was imported under another name (with rename)
    QStringList skipped; // calculators left out (with skipExisting)
    // How many items each list had, kept or handed on.
    qsizetype importedCount = 0;
    qsizetype clashCount = 0;
    qsizetype renamedCount = 0;
    qsizetype skippedCount = 0;
    bool committed = false;
    int newGroups = 0;
    int newProperties = 0;
    int newUnits = 0;
};

// Imports `file` in one transaction: groups and properties are found by
// name or made, units by name within their property's list or made,
// calculators always made with new ids. Names match as they do everywhere
// (Catalog::sameName): blanks around them and letter case aside. Nothing is ever overwritten: a
// calculator whose title its group already has, or a unit whose name its
// property has with another factor, is a clash. With `rename` a clashing
// item is imported as "name (2)" (the first number free); with
// `skipExisting` a calculator whose title is taken is left out and listed,
// and its units are not looked at; otherwise the clashes are listed and
// nothing is stored (nor counted as imported). Throws DbError when the
// database refuses, and whatever options.sink throws, after undoing every
// write. Beside the file's bytes it holds the names of the groups,
// properties and units it meets and, for each title of the groups it
// imports into, a hash and a row id (some 20 bytes), whatever the file's
// size; and the lists, when no sink takes them.
[[nodiscard]] ImportResult importCalculators(Connection &connection, const File &file,
                                             ImportOptions options);

} // namespace Exchange
