/*
 * Supplies the console's caption and credit line to AboutToolForm, which builds the dialog and
 * handles its clicks.
 */
#include "about/btAboutForm.h"

btAboutForm::btAboutForm(Context& ctx, const AboutInfo& info, QWidget* parent)
    : AboutToolForm(ctx, info, QStringLiteral("About embedded Bustalk"),
        QStringLiteral("Bustalk by the Veriscope developers, Europe, 2003-2025"), parent)
{
    setObjectName(QStringLiteral("btAboutForm"));
}
