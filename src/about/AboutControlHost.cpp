/*
 * Finds and creates a widget from a plugin library chosen by a programmatic identifier. The
 * identifier first gives a file name, which is then tried in one folder after another until a
 * library yields a control. A candidate that fails a check is passed over without a message, so
 * the caller only has to handle nullptr.
 */
#include "about/AboutControlHost.h"

#include "etchline/ControlFactory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QWidget>

// The order is the search order: CreateHostedControl stops at the first folder whose library
// delivers a control, so the program's own folder wins over the others.
QStringList DefaultControlFolders()
{
    QStringList folders { QCoreApplication::applicationDirPath() };
#ifdef VERISCOPE_CONTROL_BUILD_DIR
    folders << QStringLiteral(VERISCOPE_CONTROL_BUILD_DIR);
#endif
#ifdef VERISCOPE_CONTROL_RELATIVE_DIR
    // An unpacked or relocated installation has it in the lib folder beside bin/.
    folders << QCoreApplication::applicationDirPath() + QStringLiteral("/" VERISCOPE_CONTROL_RELATIVE_DIR);
#endif
#ifdef VERISCOPE_CONTROL_INSTALL_DIR
    folders << QStringLiteral(VERISCOPE_CONTROL_INSTALL_DIR);
#endif
    return folders;
}

QString ControlLibraryFile(const QString& progId)
{
    if (progId == QLatin1String("EtchlineProject.Etchline"))
#ifdef VERISCOPE_CONTROL_FILE
        return QStringLiteral(VERISCOPE_CONTROL_FILE);
#else
        return QStringLiteral("libEtchlineControl.so");
#endif
    return {};
}

QWidget* CreateHostedControl(
    const QString& progId, QWidget* parent, const QVariantMap& bag, const QStringList& folders)
{
    const QString fileName = ControlLibraryFile(progId);
    if (fileName.isEmpty())
        return nullptr;
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        // An empty folder would turn the path into "/" plus the file name, a file in the root
        // directory.
        if (folder.isEmpty() || !QFileInfo(path).isFile())
            continue;
        // Destroying the loader at the end of a pass doesn't unload the library, so the returned
        // control's code stays in memory.
        QPluginLoader loader(path);
        // The metadata is read without running any of the library's code.
        const QJsonObject meta = loader.metaData().value(QLatin1String("MetaData")).toObject();
        if (meta.value(QLatin1String("ProgId")).toString() != progId)
            continue;
        // instance() loads the library and gives null on failure, which the cast passes on.
        auto* factory = qobject_cast<ControlFactory*>(loader.instance());
        if (!factory || factory->ProgId() != progId)
            continue;
        if (QWidget* control = factory->CreateControl(parent, bag))
            return control;
    }
    return nullptr;
}
