/*
 * Creates separators for a host and saves their properties into a bag.
 */
#include "EtchlineFactory.h"

#include "Etchline.h"

QString EtchlineFactory::ProgId() const
{
    return QStringLiteral("EtchlineProject.Etchline");
}

QWidget* EtchlineFactory::CreateControl(QWidget* parent, const QVariantMap& bag)
{
    auto* control = new Etchline(parent);
    control->ReadProperties(bag);
    return control;
}

QVariantMap EtchlineFactory::SaveControl(const QWidget* control) const
{
    QVariantMap bag;
    // A null or foreign widget fails the cast and leaves the bag empty.
    if (const auto* etchline = qobject_cast<const Etchline*>(control))
        etchline->WriteProperties(bag);
    return bag;
}

bool EtchlineFactory::CanUnloadNow() const
{
    // Counts separators created without this factory too.
    return Etchline::LiveCount() == 0;
}
