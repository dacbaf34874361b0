#pragma once

#include <QString>
#include <QVariantMap>
#include <QtPlugin>

class QWidget;

// What a control library hands to the program that hosts its controls. The
// program only knows this interface: it loads the library at run time, asks
// for a control by its programmatic identifier and gives it a property bag.
// Header only, so the program does not link any control library.
class ControlFactory {
public:
    virtual ~ControlFactory() = default;

    // The programmatic identifier hosts know the control class by.
    virtual QString ProgId() const = 0;

    // A new control, its persisted properties read from the bag (missing
    // values take their defaults). The parent owns the control.
    virtual QWidget* CreateControl(QWidget* parent, const QVariantMap& bag) = 0;

    // The control's properties as they would be persisted.
    virtual QVariantMap SaveControl(const QWidget* control) const = 0;

    // True while no control of this library is alive.
    virtual bool CanUnloadNow() const = 0;
};

#define ControlFactory_iid "Veriscope.ControlFactory/1.0"
Q_DECLARE_INTERFACE(ControlFactory, ControlFactory_iid)
