#include "app/settings.h"

#include <QSettings>

namespace Settings {

QString configFilePath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Reckora"),
                     QStringLiteral("Reckora"))
        .fileName();
}

QString dbPassword()
{
    return dbPassword(QProcessEnvironment::systemEnvironment(), configFilePath());
}

QString dbPassword(const QProcessEnvironment &env, const QString &configFile)
{
    // An empty variable counts as unset, so `RECKORA_DB_PASSWORD= reckora`
    // does not lock the user out.
    QString fromEnv = env.value(QLatin1String(kPasswordVariable));
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QSettings file(configFile, QSettings::IniFormat);
    const QVariant fromFile = file.value(QLatin1String(kPasswordKey));
    if (fromFile.isValid())
        return fromFile.toString();
    return QString::fromLatin1(kDefaultDbPassword);
}

} // namespace Settings
