#include "core/OperatorPrompt.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"

void OperatorPrompt(Context& ctx, const QString& text, MessageStyle buttons)
{
    const int current = ctx.State.CurrentTest;
    // Outside a test (or with a stray index) the prompt simply has no title.
    const QString title = current >= 0 && current < static_cast<int>(ctx.State.TestName.size())
        ? ctx.State.TestName[static_cast<size_t>(current)]
        : QString();
    const int answer = ShowMessage(ctx, text, buttons | StyleInformation, title);
    if (answer == ButtonCancel || answer == ButtonNo)
        ctx.State.AbortTest = true;
}
