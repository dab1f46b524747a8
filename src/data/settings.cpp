#include "data/settings.h"

#include <QSettings>

#include <algorithm>
#include <optional>

namespace Settings {

namespace {

QString lookUp(const QString &fromEnv, const QString &configFile)
{
    // An empty variable counts as unset, so `RECKORA_DB_PASSWORD= reckora`
    // does not lock the user out.
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QSettings file(configFile, QSettings::IniFormat);
    const QVariant fromFile = file.value(QLatin1String(kPasswordKey));
    // Unquoted, the INI format splits a value at commas; put them back
    // rather than turn such a password into an empty one.
    if (fromFile.typeId() == QMetaType::QStringList)
        return fromFile.toStringList().join(u',');
    if (fromFile.isValid())
        return fromFile.toString();
    return QString::fromLatin1(kDefaultDbPassword);
}

} // namespace

QString configFilePath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Reckora"),
                     QStringLiteral("Reckora"))
        .fileName();
}

QString dbPassword()
{
    // Read the one variable rather than a copy of the whole environment, so
    // the password is copied once less.
    QString fromEnv = qEnvironmentVariable(kPasswordVariable);
    qunsetenv(kPasswordVariable);
    QString password = lookUp(fromEnv, configFilePath());
    forget(fromEnv);
    return password;
}

QString dbPassword(const QProcessEnvironment &env, const QString &configFile)
{
    return lookUp(env.value(QLatin1String(kPasswordVariable)), configFile);
}

namespace {

// The stored words by the type's fixed values (see the declaration).
constexpr std::uint8_t kClassicValue = 0;
constexpr std::uint8_t kDoubleValue = 1;

} // namespace

Arithmetic arithmetic()
{
    return arithmetic(configFilePath());
}

Arithmetic arithmetic(const QString &configFile)
{
    const QSettings file(configFile, QSettings::IniFormat);
    const QString word = file.value(QLatin1String(kArithmeticKey)).toString().trimmed();
    const bool isDouble = word.compare(QLatin1String("Double"), Qt::CaseInsensitive) == 0;
    return static_cast<Arithmetic>(isDouble ? kDoubleValue : kClassicValue);
}

bool setArithmetic(Arithmetic value)
{
    return setArithmetic(value, configFilePath());
}

bool setArithmetic(Arithmetic value, const QString &configFile)
{
    QSettings file(configFile, QSettings::IniFormat);
    const bool isDouble = static_cast<std::uint8_t>(value) == kDoubleValue;
    file.setValue(QLatin1String(kArithmeticKey),
                  isDouble ? QStringLiteral("Double") : QStringLiteral("Classic"));
    file.sync();
    return file.status() == QSettings::NoError;
}

QString database()
{
    return database(configFilePath());
}

QString database(const QString &configFile)
{
    const QSettings file(configFile, QSettings::IniFormat);
    const QVariant value = file.value(QLatin1String(kDatabaseKey));
    // Typed in by hand without quotes, a URI naming several hosts
    // ("postgresql://a,b/db") is split at its commas: put them back.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

bool setDatabase(const QString &value)
{
    return setDatabase(value, configFilePath());
}

bool setDatabase(const QString &value, const QString &configFile)
{
    QSettings file(configFile, QSettings::IniFormat);
    file.setValue(QLatin1String(kDatabaseKey), value);
    file.sync();
    return file.status() == QSettings::NoError;
}

namespace {

// A whole number of minutes in range, or nothing.
std::optional<int> minutes(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0 || value > kMaxUnlockMinutes)
        return std::nullopt;
    return value;
}

int unlockMinutesFrom(const QString &fromEnv, const QString &configFile)
{
    if (const std::optional<int> value = minutes(fromEnv))
        return *value;
    const QSettings file(configFile, QSettings::IniFormat);
    if (const std::optional<int> fromFile =
            minutes(file.value(QLatin1String(kUnlockMinutesKey)).toString()))
        return *fromFile;
    return kDefaultUnlockMinutes;
}

} // namespace

int unlockMinutes()
{
    // The one variable, not a copy of the whole environment (which may
    // still hold the password).
    return unlockMinutesFrom(qEnvironmentVariable(kUnlockMinutesVariable), configFilePath());
}

int unlockMinutes(const QProcessEnvironment &env, const QString &configFile)
{
    return unlockMinutesFrom(env.value(QLatin1String(kUnlockMinutesVariable)), configFile);
}

WindowState windowState(const QString &configFile)
{
    QSettings file(configFile, QSettings::IniFormat);
    WindowState state;
    state.frameGeometry = file.value(QStringLiteral("Window/FrameGeometry")).toByteArray();
    state.treeWidth = std::max(0, file.value(QStringLiteral("Window/TreeWidth")).toInt());
    state.lastCalculator = file.value(QStringLiteral("Window/LastCalculator")).toString();
    state.lastSaveFolder = file.value(QStringLiteral("Window/LastSaveFolder")).toString();
    for (const QString &id : file.value(QStringLiteral("Recent/Calculators")).toStringList())
        if (!id.isEmpty() && state.recentCalculators.size() < kRecentCalculators)
            state.recentCalculators.append(id);
    file.beginGroup(QStringLiteral("Units"));
    for (const QString &id : file.childKeys())
        state.chosenUnits.insert(id, file.value(id).toString().split(u','));
    file.endGroup();
    return state;
}

bool setWindowState(const WindowState &state, const QString &configFile)
{
    QSettings file(configFile, QSettings::IniFormat);
    file.setValue(QStringLiteral("Window/FrameGeometry"), state.frameGeometry);
    file.setValue(QStringLiteral("Window/TreeWidth"), state.treeWidth);
    file.setValue(QStringLiteral("Window/LastCalculator"), state.lastCalculator);
    file.setValue(QStringLiteral("Window/LastSaveFolder"), state.lastSaveFolder);
    file.setValue(QStringLiteral("Recent/Calculators"), state.recentCalculators);
    // Written whole: a choice reset in the window leaves no key behind.
    file.remove(QStringLiteral("Units"));
    file.beginGroup(QStringLiteral("Units"));
    for (auto it = state.chosenUnits.cbegin(); it != state.chosenUnits.cend(); ++it)
        file.setValue(it.key(), it->join(u','));
    file.endGroup();
    file.sync();
    return file.status() == QSettings::NoError;
}

void forget(QString &secret)
{
    // fill() writes into the buffer only when no other QString shares it;
    // a shared buffer is detached and left to its other owners.
    if (!secret.isDetached()) {
        secret.clear();
        return;
    }
    secret.fill(QChar(0));
    secret.clear();
}

} // namespace Settings
