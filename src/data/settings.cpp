#include "data/settings.h"

#include <QSettings>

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
