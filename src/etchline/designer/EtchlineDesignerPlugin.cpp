/*
 * Describes the separator to the form designer and creates the instances placed on a form.
 */
#include "EtchlineDesignerPlugin.h"

#include "Etchline.h"

#include <QIcon>

EtchlineDesignerPlugin::EtchlineDesignerPlugin(QObject* parent)
    : QObject(parent)
{
}

QString EtchlineDesignerPlugin::name() const
{
    return QStringLiteral("Etchline");
}
QString EtchlineDesignerPlugin::group() const
{
    return QStringLiteral("Veriscope");
}
QString EtchlineDesignerPlugin::toolTip() const
{
    return QStringLiteral("Etched separator line");
}
QString EtchlineDesignerPlugin::whatsThis() const
{
    return QStringLiteral("A dark and a light line, horizontal or vertical, centred in the control.");
}
QString EtchlineDesignerPlugin::includeFile() const
{
    return QStringLiteral("Etchline.h");
}
QIcon EtchlineDesignerPlugin::icon() const
{
    return QIcon();
}
bool EtchlineDesignerPlugin::isContainer() const
{
    return false;
}

QWidget* EtchlineDesignerPlugin::createWidget(QWidget* parent)
{
    // No bag is read here: the constructor has already set every property to its default.
    return new Etchline(parent);
}

QString EtchlineDesignerPlugin::domXml() const
{
    // The class attribute must match name() and the C++ class; the name attribute is the object
    // name the designer starts new instances from.
    return QStringLiteral("<ui language=\"c++\"><widget class=\"Etchline\" name=\"Etchline1\"/></ui>");
}
