#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class Connection;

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

// The calculators `ids` (every calculator, in table order, when empty) as a
// file. Throws Error for an id with no calculator or a calculator whose data
// cannot be told by name (a unit or group missing), DbError when the
// database cannot be read.
[[nodiscard]] QJsonObject exportCalculators(Connection &connection, const QStringList &ids);

struct ImportResult {
    struct Imported {
        QString id;
        QString title;
    };
    QList<Imported> calculators;
    QStringList clashes; // why items could not be imported under their names
    QStringList renamed; // what was imported under another name (with rename)
    bool committed = false;
    int newGroups = 0;
    int newProperties = 0;
    int newUnits = 0;
};

// Checks the whole file first (throws Error), then imports in one
// transaction: groups and properties are found by name or made, units by
// name within their property's list or made, calculators always made with
// new ids. Nothing is ever overwritten: a calculator whose title its group
// already has, or a unit whose name its property has with another factor,
// is a clash. With `rename` a clashing item is imported as "name (2)" (the
// first number free); without, the clashes are listed and nothing is
// stored. Throws DbError when the database refuses, after undoing every
// write.
[[nodiscard]] ImportResult importCalculators(Connection &connection, const QJsonObject &file,
                                             bool rename);

} // namespace Exchange
