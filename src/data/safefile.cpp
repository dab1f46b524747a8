#include "data/safefile.h"

#include <QSaveFile>

QString writeFileSafely(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // write() only fills Qt's buffer and commit() does not report a failed
    // final flush: every byte is checked here, before the old file goes.
    const bool written =
        file.write(bytes) == bytes.size() && file.flush() && file.error() == QFileDevice::NoError;
    if (!written) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why.isEmpty() ? QStringLiteral("the file could not be written") : why;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
