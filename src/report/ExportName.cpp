/*
 * Builds an export file name and picks its folder; the folder of a file passed to
 * RememberExportFolder becomes the first choice for the next suggestion.
 */
#include "report/ExportName.h"

#include "core/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QLatin1String FolderKey("ExportFolder");

} // namespace

QString SuggestedExportFile(
    const QString& model, const QString& serial, const QDate& date, const QString& suffix)
{
    QStringList parts;
    // Blank parts are dropped before joining, so a missing serial leaves no double blank.
    for (const QString& part : { model, serial, date.isValid() ? date.toString(Qt::ISODate) : QString() })
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    QString name = parts.join(QLatin1Char(' '));
    // A serial comes from a person or a database: no folder or control
    // character gets into the name through it.
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("-"));
    // A leading dot would make it a hidden file on Unix.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("Veriscope");

    // The remembered folder may have been removed since, so it is checked before use; the
    // documents folder and then the home folder stand in for it.
    QString folder = SettingText(QString(FolderKey), QString());
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(name + suffix);
}

void RememberExportFolder(const QString& chosenFile)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (!folder.isEmpty())
        SetSettingText(QString(FolderKey), folder);
}
