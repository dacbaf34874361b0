#pragma once

#include "ControlFactory.h"

#include <QObject>

// The library's class factory, known to hosts as "EtchlineProject.Etchline".
// The metadata also carries the type information: the interface name and the
// two enumerations with their members.
class EtchlineFactory : public QObject, public ControlFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ControlFactory_iid FILE "EtchlineControl.json")
    Q_INTERFACES(ControlFactory)

public:
    QString ProgId() const override;
    QWidget* CreateControl(QWidget* parent, const QVariantMap& bag) override;
    QVariantMap SaveControl(const QWidget* control) const override;
    bool CanUnloadNow() const override;
};
