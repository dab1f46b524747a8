#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class Connection;

// The stock library as reviewed text: properties and units, groups and
// calculators. `load` reads the sources, `write` stores them in a database.
//
// Units file lines:      property ID | name
//                        unit UID | name | factor-expression
// Calculator file lines: group GID | name
//                        calculator ID | title
//                        in  | label | symbol | Property/unit   ("-" for no unit)
//                        out | label | symbol | Property/unit | formula
//                        example | in1, in2, ... | out1, out2, ...
//                        hidden                       (optional: stored hidden)
//                        description:
//                          indented text, any number of lines
//                        end
//                        retired ID | reason   (an id taken out of the library;
//                                               no calculator may use it again)
// A group or property line repeated word for word (in any file) adds to it.
// '#' starts a comment in units files and on lines outside descriptions.
namespace Stock {

class SourceError : public std::runtime_error {
public:
    explicit SourceError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct Property {
    QString id;
    QString name;
};

struct Unit {
    QString uid;
    QString name;
    double factor = 1;
    QString propId;
};

struct Group {
    QString gid;
    QString name;
};

struct Io {
    QString label;
    QString symbol;
    QString unitRef; // "Property/unit" or "-"
    QString formula; // outputs only
};

struct Example {
    QStringList inputs;    // as typed into the input fields
    QList<double> outputs; // expected, from the reference
};

struct Calculator {
    QString id;
    QString gid;
    QString title;
    QList<Io> inputs;
    QList<Io> outputs;
    QString comments;
    bool hidden = false;
    QList<Example> examples;
    QString where; // "file:line" for messages
};

// A calculator id taken out of the library. A user's saved results and
// hidden-item choices name calculators by id, so a retired id must never
// come back as another calculator.
struct Retired {
    QString id;
    QString reason;
    QString where; // "file:line"
};

struct Library {
    QList<Property> properties;
    QList<Unit> units;
    QList<Group> groups;
    QList<Calculator> calculators;
    QList<Retired> retired;

    // The unit id a "Property/unit" reference names ("9999" for "-"), looked
    // up in the unit list the property shares. Throws SourceError.
    [[nodiscard]] QString unitIdOf(const QString &unitRef) const;
    [[nodiscard]] QString unitIdList(const Calculator &c) const;
};

// Evaluates a factor: decimal numbers (with exponent), + - * / ^ and
// brackets, in double precision. Throws SourceError.
[[nodiscard]] double evaluateFactor(const QString &expression);

// Reads the files (directories are searched for *.txt, in name order) and
// checks ids, names and references. Throws SourceError with "file:line:".
[[nodiscard]] Library load(const QStringList &paths);

// Stores the library in an open, empty database, in one transaction. With
// `createTables` the tables are made first in the same transaction (a
// server's database, Connection::openEmptyServer), so a build that fails
// leaves the database empty.
void write(const Library &library, Connection &connection, bool createTables = false);

} // namespace Stock
