/*
 * Passes messages on to the context's Operator; ctx.Op must be set before either call.
 */
#include "common/ShowMessage.h"

#include "app/Context.h"
#include "common/Operator.h"

int ShowMessage(Context& ctx, const QString& text, int style, const QString& title)
{
    return ctx.Op->ShowMessage(text, style, title);
}

void ShowInfo(Context& ctx, const QString& text)
{
    ctx.Op->ShowInfo(text);
}
