/*
 * Manages the desktop entry that starts the reminder at login. WriteRemindEntry makes the folder,
 * has RemindEntryText build the entry and replaces the file in one step; HasRemindEntry and
 * RemoveRemindEntry work on the same path, which RemindEntryPath computes anew at each call. The
 * two paths on the Exec line pass through DesktopExecArgument, and failures to write or remove are
 * thrown with a text from fileError.
 */
#include "app/remind_entry.h"

#include "system/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace app {

namespace {

QString fileError(const QString& what, const QString& path, const QString& why)
{
    return QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(path), why);
}

} // namespace

QString RemindEntryPath()
{
    // This only builds the path; the autostart folder may not exist yet.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/org.rulmo.remind.desktop");
}

// Two layers are applied in the reverse of the order in which a reader removes them. The argument
// a$b first becomes "a\$b" and then "a\\$b"; a single backslash ends up as four. Swapping the
// loops would leave the quoting's own backslashes unescaped.
QString DesktopExecArgument(const QString& argument)
{
    // The quoting of the Exec key: inside double quotes these four take a backslash.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // The escapes of every string value, read before the quoting is.
    QString value;
    for (const QChar c : quoted) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else if (c == u'%')
            value += QStringLiteral("%%");
        else
            value += c;
    }
    return value;
}

QByteArray RemindEntryText(const QString& reportProgram, const QString& programFolder)
{
    // The folder is the first argument and --remind follows it; the option is fixed text without
    // special characters and needs no quoting.
    const QString exec
        = DesktopExecArgument(reportProgram) + u' ' + DesktopExecArgument(programFolder) + QStringLiteral(" --remind");
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=rulmo: напоминание о работах\n"
                                        "Comment=Работы обслуживания, срок которых прошёл или подходит\n"
                                        "Exec=%1\n"
                                        "Icon=org.rulmo.rulmo\n"
                                        "Terminal=false\n"
                                        "NoDisplay=true\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(exec);
    return text.toUtf8();
}

QString FindReportProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/rulmo-report");
    // The copy beside this program wins over one on the search path, so that both come from the
    // same folder.
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("rulmo-report"));
}

bool HasRemindEntry()
{
    // This tells only that the file is there; its Exec line may name another program or folder.
    return QFileInfo::exists(RemindEntryPath());
}

void WriteRemindEntry(const QString& reportProgram, const QString& programFolder)
{
    const QString path = RemindEntryPath();
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw rulmo::FileError(fileError(
            QStringLiteral("Не удалось создать папку"), QFileInfo(path).path(), QStringLiteral("нет доступа")));
    const QByteArray bytes = RemindEntryText(reportProgram, programFolder);
    QSaveFile file(path);
    // The checks run in order and stop at the first failure. QSaveFile writes to a temporary file
    // and replaces the entry on commit, so a failed write leaves the earlier entry as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw rulmo::FileError(fileError(QStringLiteral("Не удалось записать файл"), path, file.errorString()));
}

void RemoveRemindEntry()
{
    const QString path = RemindEntryPath();
    QFile file(path);
    // An entry that is already missing counts as removed, so calling this twice is no error.
    if (file.exists() && !file.remove())
        throw rulmo::FileError(fileError(QStringLiteral("Не удалось удалить файл"), path, file.errorString()));
}

} // namespace app
