/*
 * Turns the "faults" object of a station file into a ScopeFaults, refusing the whole object at the
 * first entry it cannot accept. ParseScopeFaults walks the entries and sends channel keys to
 * ParseChannel and other keys to a table of small readers. Both rely on the same value readers,
 * which check the JSON type and range before they write. Each step returns false after putting a
 * text into *error, and that false travels straight up to the caller. The values gather in a local
 * object that is copied out only when every entry has passed.
 */
#include "sim/scope/ScopeFaults.h"

#include <QJsonArray>
#include <QJsonValue>
#include <cmath>
#include <functional>
#include <map>

namespace {

// The limit a number must meet after it has been found finite. Zero is where the last two differ:
// Positive refuses it, NotNegative accepts it.
enum class Range { Any, Positive, NotNegative };

// Writes *out only on success, so a default already stored there survives a refused value. The key
// is used just to build the error text.
bool ReadNumber(const QJsonValue& value, const QString& key, Range range, double* out, QString* error)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        *error = key + QStringLiteral(": not a number");
        return false;
    }
    const double v = value.toDouble();
    if ((range == Range::Positive && v <= 0) || (range == Range::NotNegative && v < 0)) {
        *error = key
            + (range == Range::Positive ? QStringLiteral(": must be above 0")
                                        : QStringLiteral(": must not be negative"));
        return false;
    }
    *out = v;
    return true;
}

// Reads through a plain double, since ReadNumber cannot write into an optional. The optional
// becomes set only after the check passes, and an explicit 0 then counts as set, which differs
// from leaving the key out.
bool ReadOptional(
    const QJsonValue& value, const QString& key, Range range, std::optional<double>* out, QString* error)
{
    double v = 0;
    if (!ReadNumber(value, key, range, &v, error))
        return false;
    *out = v;
    return true;
}

// Accepts exactly four lower-case words. The chained choice below has no error branch: its last
// arm takes whatever is left as None, so a new word must be added both to this test and to the
// chain, or it would be refused or read as "ok".
bool ReadOutput(const QJsonValue& value, const QString& key, OutputFault* out, QString* error)
{
    const QString text = value.toString();
    if (!value.isString()
        || (text != QStringLiteral("dead") && text != QStringLiteral("weak")
            && text != QStringLiteral("unmeasurable") && text != QStringLiteral("ok"))) {
        *error = key + QStringLiteral(": must be \"dead\", \"weak\", \"unmeasurable\" or \"ok\"");
        return false;
    }
    *out = text == QStringLiteral("dead")        ? OutputFault::Dead
        : text == QStringLiteral("weak")         ? OutputFault::Weak
        : text == QStringLiteral("unmeasurable") ? OutputFault::Unmeasurable
                                                 : OutputFault::None;
    return true;
}

// Fills one channel from its own object. Entries read before a bad one stay in *ch, which does no
// harm because the caller passes a channel of its local result and drops it on failure. An empty
// object is valid and sets nothing.
bool ParseChannel(const QJsonValue& value, const QString& key, ChannelFaults* ch, QString* error)
{
    if (!value.isObject()) {
        *error = key + QStringLiteral(": not an object");
        return false;
    }
    const QJsonObject obj = value.toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // The full path goes into the error text, for instance "faults.CH2.skewPs: not a number".
        const QString sub = key + QStringLiteral(".") + it.key();
        // Starts as false so that the unknown-key branch only has to set the text; the test after
        // the chain then ends the loop.
        bool ok = false;
        if (it.key() == QStringLiteral("gainPercent"))
            ok = ReadOptional(it.value(), sub, Range::Any, &ch->GainPercent, error);
        else if (it.key() == QStringLiteral("offsetVolts"))
            ok = ReadOptional(it.value(), sub, Range::Any, &ch->OffsetVolts, error);
        else if (it.key() == QStringLiteral("offsetDivisions"))
            ok = ReadOptional(it.value(), sub, Range::Any, &ch->OffsetDivisions, error);
        else if (it.key() == QStringLiteral("bandwidthMHz"))
            ok = ReadOptional(it.value(), sub, Range::Positive, &ch->BandwidthMHz, error);
        else if (it.key() == QStringLiteral("skewPs"))
            ok = ReadOptional(it.value(), sub, Range::Any, &ch->SkewPs, error);
        else
            *error = sub + QStringLiteral(": unknown key");
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// On success *result is replaced as a whole, so faults it held before are gone and keys absent
// from the object return to their defaults. An empty object therefore gives a ScopeFaults without
// faults. On failure *result is left as it was.
bool ParseScopeFaults(const QJsonObject& faults, ScopeFaults* result, QString* error)
{
    ScopeFaults f;
    using Reader = std::function<bool(const QJsonValue&, const QString&)>;
    // The readers capture f and error by reference, which is sound because the table lives no
    // longer than this call. Lookup is by exact, case-sensitive key, and a new scope-wide fault
    // needs one more entry here.
    const std::map<QString, Reader> readers = {
        { QStringLiteral("timebasePpm"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadOptional(v, k, Range::Any, &f.TimebasePpm, error);
            } },
        { QStringLiteral("mainTriggerLevelDivisions"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadOptional(v, k, Range::Any, &f.MainTriggerLevelDivisions, error);
            } },
        { QStringLiteral("delayedTriggerLevelDivisions"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadOptional(v, k, Range::Any, &f.DelayedTriggerLevelDivisions, error);
            } },
        { QStringLiteral("mainTriggerSensitivity"),
            [&](const QJsonValue& v, const QString& k) {
                // The sensitivities are plain doubles with a default of 1.0, not optionals, so
                // they go through ReadNumber directly. As factors they must be above 0.
                return ReadNumber(v, k, Range::Positive, &f.MainTriggerSensitivity, error);
            } },
        { QStringLiteral("delayedTriggerSensitivity"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadNumber(v, k, Range::Positive, &f.DelayedTriggerSensitivity, error);
            } },
        { QStringLiteral("auxTriggerSensitivity"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadNumber(v, k, Range::Positive, &f.AuxTriggerSensitivity, error);
            } },
        { QStringLiteral("pulseWidthPercent"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadOptional(v, k, Range::Any, &f.PulseWidthPercent, error);
            } },
        { QStringLiteral("pulseWidthNs"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadOptional(v, k, Range::Any, &f.PulseWidthNs, error);
            } },
        { QStringLiteral("interpolatedTimePercent"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadOptional(v, k, Range::Any, &f.InterpolatedTimePercent, error);
            } },
        { QStringLiteral("probeCompHz"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadOptional(v, k, Range::Positive, &f.ProbeCompHz, error);
            } },
        { QStringLiteral("probeCompVolts"),
            [&](const QJsonValue& v, const QString& k) {
                // An amplitude of 0 V is allowed here, whereas the compensator frequency above
                // must be greater than 0.
                return ReadOptional(v, k, Range::NotNegative, &f.ProbeCompVolts, error);
            } },
        { QStringLiteral("mainTrigOut"),
            [&](const QJsonValue& v, const QString& k) { return ReadOutput(v, k, &f.MainTrigOut, error); } },
        { QStringLiteral("delayedTrigOut"),
            [&](const QJsonValue& v, const QString& k) {
                return ReadOutput(v, k, &f.DelayedTrigOut, error);
            } },
        { QStringLiteral("signalOut"),
            [&](const QJsonValue& v, const QString& k) { return ReadOutput(v, k, &f.SignalOut, error); } },
        { QStringLiteral("selfCalFails"),
            [&](const QJsonValue& v, const QString& k) {
                // Without this test toBool() would turn a wrong type, such as the text "true",
                // into false with no error.
                if (!v.isBool()) {
                    *error = k + QStringLiteral(": must be true or false");
                    return false;
                }
                f.SelfCalFails = v.toBool();
                return true;
            } },
        { QStringLiteral("measurementsUnanswered"),
            [&](const QJsonValue& v, const QString& k) {
                if (!v.isBool()) {
                    *error = k + QStringLiteral(": must be true or false");
                    return false;
                }
                f.MeasurementsUnanswered = v.toBool();
                return true;
            } },
        { QStringLiteral("errorLogEndless"),
            [&](const QJsonValue& v, const QString& k) {
                if (!v.isBool()) {
                    *error = k + QStringLiteral(": must be true or false");
                    return false;
                }
                f.ErrorLogEndless = v.toBool();
                return true;
            } },
        { QStringLiteral("errorLog"),
            [&](const QJsonValue& v, const QString& k) {
                // An empty list passes and leaves the log empty.
                if (!v.isArray()) {
                    *error = k + QStringLiteral(": must be a list of texts");
                    return false;
                }
                for (const QJsonValue& entry : v.toArray()) {
                    // The log answers carry entries between double quotes.
                    if (!entry.isString() || entry.toString().contains(QLatin1Char('"'))
                        || entry.toString().isEmpty()) {
                        *error
                            = k + QStringLiteral(": entries must be non-empty texts without double quotes");
                        return false;
                    }
                    f.ErrorLog << entry.toString();
                }
                return true;
            } },
    };

    for (auto it = faults.begin(); it != faults.end(); ++it) {
        const QString key = QStringLiteral("faults.") + it.key();
        bool ok = false;
        // Only "CH1" to "CH4" match. A key such as "CH5" or "CH12" falls through to the table, is
        // not found there and is reported as unknown.
        if (it.key().size() == 3 && it.key().startsWith(QStringLiteral("CH"))
            && it.key()[2] >= QLatin1Char('1') && it.key()[2] <= QLatin1Char('4')) {
            // The digit becomes a zero-based index: for "CH3", '3' - '1' gives Channel[2].
            ok = ParseChannel(it.value(), key, &f.Channel[it.key()[2].unicode() - '1'], error);
        } else if (auto reader = readers.find(it.key()); reader != readers.end()) {
            ok = reader->second(it.value(), key);
        } else {
            *error = key + QStringLiteral(": unknown key");
        }
        if (!ok)
            return false;
    }
    *result = f;
    return true;
}
