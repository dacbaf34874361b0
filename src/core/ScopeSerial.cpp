/*
 * Cleans a typed serial number and explains why one is refused; the check reads the untrimmed
 * text, so a trailing tab is refused.
 */
#include "core/ScopeSerial.h"

QString NormalSerial(const QString& typed)
{
    return typed.trimmed().toUpper();
}

QString SerialProblem(const QString& typed)
{
    for (const QChar c : typed) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The serial number must not hold control characters (code %1).")
                .arg(c.unicode());
    }
    return QString();
}
