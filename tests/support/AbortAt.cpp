/*
 * Arms up to two ways out of a test before it starts, one through the scripted operator's answers
 * and one through the scope's command hook.
 */
#include "support/AbortAt.h"

#include "core/Operator.h"

void AbortAt(ScriptedOperator& op, std::function<void(const QString&)>& onCommand, TestProtocol& protocol,
    const char* cancelText, const char* exitAt)
{
    if (cancelText)
        op.AnswerWhen(QString::fromLatin1(cancelText), ButtonCancel);
    if (exitAt) {
        // Replaces a hook set earlier. The text is copied into it but `protocol` is held by
        // reference, so it must outlive the hook. The command must match in full, case included.
        onCommand = [&protocol, command = QString::fromLatin1(exitAt)](const QString& sent) {
            if (sent == command)
                protocol.ExitTest();
        };
    }
}
