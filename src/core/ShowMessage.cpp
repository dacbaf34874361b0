#include "core/ShowMessage.h"

#include "core/Context.h"
#include "core/Operator.h"

int ShowMessage(Context& ctx, const QString& text, int style, const QString& title)
{
    return ctx.Op->ShowMessage(text, style, title);
}

void ShowInfo(Context& ctx, const QString& text)
{
    ctx.Op->ShowInfo(text);
}
