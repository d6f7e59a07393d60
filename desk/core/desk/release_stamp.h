// The version a package stamps on the build it ships: the file "VERSION" beside the installed
// program, written by tools/package.sh. The same binaries can so ship under a later version
// number (a rebuilt release with only its number changed); a program run from the build
// folder has no stamp and reports the version it was compiled with.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

[[nodiscard]] inline QString releaseVersion(const QString& compiled) {
#if defined(Q_OS_LINUX)
    // The running program's folder, known before any application object exists.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QFile stamp(QFileInfo(program).absoluteDir().filePath(QStringLiteral("VERSION")));
    if (program.isEmpty() || !stamp.open(QIODevice::ReadOnly)) return compiled;
    const QString text = QString::fromLatin1(stamp.read(64)).trimmed();
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{1,5}\\.[0-9]{1,5}\\.[0-9]{1,5}([-+][0-9A-Za-z.]{1,40})?$"));
    return form.match(text).hasMatch() ? text : compiled;
#else
    return compiled;
#endif
}
