/*
 * Supplies the error-log viewer's caption and credit line to AboutToolForm, which builds the
 * dialog and handles its clicks.
 */
#include "about/errAboutForm.h"

errAboutForm::errAboutForm(Context& ctx, const AboutInfo& info, QWidget* parent)
    : AboutToolForm(ctx, info, QStringLiteral("About embedded Error Log Viewer"),
        QStringLiteral("Errscope Viewer by the Veriscope developers, Europe, 2003-2025"), parent)
{
    setObjectName(QStringLiteral("errAboutForm"));
}
