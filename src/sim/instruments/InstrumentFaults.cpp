/*
 * Turns a JSON object of injected faults into an InstrumentFaults, strictly: an unknown key or a
 * value of the wrong type ends the parse with false. The values collect in a local result that
 * replaces *faults only after the last key has passed, so a failed parse leaves the caller's
 * struct as it was. Keys that are not given keep the struct's defaults.
 */
#include "sim/instruments/InstrumentFaults.h"

#include <QJsonArray>
#include <QRegularExpression>

bool InstrumentFaults::FromJson(
    const QJsonObject& object, const QString& context, InstrumentFaults* faults, QString* error)
{
    InstrumentFaults result;
    // error may be null, in which case only the return value tells of the failure.
    auto fail = [&](const QString& key, const QString& problem) {
        if (error)
            *error = context + QLatin1Char('.') + key + QStringLiteral(": ") + problem;
        return false;
    };
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("missing") || key == QLatin1String("noAnswer")) {
            if (!value.isBool())
                return fail(key, QStringLiteral("must be true or false"));
            (key == QLatin1String("missing") ? result.Missing : result.NoAnswer) = value.toBool();
        } else if (key == QLatin1String("identification")) {
            if (!value.isString())
                return fail(key, QStringLiteral("must be a text"));
            // An empty text is accepted and acts like an absent key, because the instruments then
            // fall back to their own identification.
            result.Identification = value.toString();
        } else if (key == QLatin1String("levelError") || key == QLatin1String("levelOffset")
            || key == QLatin1String("frequencyError")) {
            if (!value.isDouble())
                return fail(key, QStringLiteral("must be a number"));
            const double number = value.toDouble();
            // The open interval keeps the factor 1 + error above 0 and below 2; levelOffset is in
            // volts and has no limit.
            if (key != QLatin1String("levelOffset") && (number <= -1.0 || number >= 1.0))
                return fail(key, QStringLiteral("must lie between -1 and 1 (a relative error)"));
            if (key == QLatin1String("levelError"))
                result.LevelError = number;
            else if (key == QLatin1String("levelOffset"))
                result.LevelOffset = number;
            else
                result.FrequencyError = number;
        } else if (key == QLatin1String("stuckRelays")) {
            if (!value.isArray())
                return fail(key, QStringLiteral("must be a list of relay codes"));
            static const QRegularExpression code(QStringLiteral("^[AB][0-9]$"));
            for (const QJsonValue& relay : value.toArray()) {
                // Upper-cased before the check, so "a3" is stored as "A3", the form SwitchMatrix
                // looks up.
                const QString text = relay.toString().toUpper();
                if (!relay.isString() || !code.match(text).hasMatch())
                    return fail(key, QStringLiteral("relay codes are a bank letter A or B and a digit"));
                result.StuckRelays << text;
            }
        } else {
            return fail(key, QStringLiteral("unknown fault"));
        }
    }
    *faults = result;
    return true;
}
