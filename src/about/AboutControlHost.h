#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class QWidget;

// Hosts controls of libraries loaded at run time, the way forms carry
// separately delivered controls. Each programmatic identifier names the
// library that provides it; the library is looked for in fixed folders only.

// The program's folder, the build tree's control folder, the install folder.
QStringList DefaultControlFolders();

// The library file that provides a control class, "" when unknown.
QString ControlLibraryFile(const QString& progId);

// A new control of the class, its properties read from the bag; nullptr when
// no library in the folders provides the class (the form then goes without).
QWidget* CreateHostedControl(
    const QString& progId, QWidget* parent, const QVariantMap& bag, const QStringList& folders);
