#include "fuzz/FuzzTarget.h"

#include "app/HeadlessRunner.h"
#include "core/Operator.h"

#include <QTextStream>
#include <cstdlib>

// veriscope-run's answer file: its rules are read, then put to messages of
// every button set. Whatever the file says, each message gets one of its
// own buttons.
FUZZ_TARGET(answerfile)
{
    QString printed;
    QTextStream out(&printed);
    PrintingOperator op(out);
    QString error;
    if (!ParseAnswerScript(QString::fromUtf8(input), op, &error)) {
        if (error.isEmpty())
            abort(); // a refused file always says why
        return;
    }
    // The file's own text as a message, so that its rules match.
    const QString text = QString::fromUtf8(input.left(512));
    static const int styles[] = { StyleOk, StyleOkCancel, StyleAbortRetryIgnore, StyleYesNoCancel, StyleYesNo,
        StyleRetryCancel, StyleCritical | StyleOkCancel, StyleQuestion | StyleYesNoCancel,
        StyleExclamation | StyleYesNo, StyleInformation | StyleOkCancel, 0x214, 0x123, 9, 0xFFF };
    for (const int style : styles) {
        const int answer = op.ShowMessage(text, style, QStringLiteral("Answer file"));
        if (!ScriptedOperator::HasButton(style, answer))
            abort();
    }
}
