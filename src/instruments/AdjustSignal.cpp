/*
 * Measures the signal on the scope's selected channel and corrects its frequency and amplitude,
 * through the signal generator or through the operator. AdjustSignal saves the scope settings in
 * an Adjustment, reads both quantities, then describes each one to be checked as a Quantity for
 * Adjustment::Run, which judges, corrects and measures again until the error is within tolerance
 * or the operator gives up. Frequency comes first, and an abort there skips the amplitude but not
 * the restoring of the settings. PromptSGSetting stands apart: it sets the generator, or asks for
 * it, without measuring.
 */
#include "instruments/AdjustSignal.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/SignalGenerator.h"
#include "scope/ScopeControl.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

// The scope answers with headers on; the UNITS field is query-only and
// would be refused when the settings are sent back.
QString WithoutUnits(QString answer)
{
    // The field goes together with its semicolon: TYPE FREQ;UNITS "Hz";SOU CH1 becomes TYPE
    // FREQ;SOU CH1. Where no semicolon follows, everything from UNI to the end is cut.
    const int start = answer.indexOf(QStringLiteral("UNI"));
    if (start < 0)
        return answer;
    const int end = answer.indexOf(QLatin1Char(';'), start);
    answer.remove(start, end < 0 ? answer.size() - start : end - start + 1);
    return answer;
}

// One quantity under adjustment: how it is measured, judged and corrected,
// and how the dialogs speak of it.
struct Quantity {
    QString Name; // "frequency", "amplitude"
    QString ErrorTitle; // "Frequency Error"
    QString LargeTitle; // "Large Frequency Error"
    QString LargeText;
    QString MeasType; // the measurement 1 type shown to the operator
    float Target = 0.0f;
    // In percent, like the result of Error, and without sign: the sign of the caller's tolerance
    // has become ByOperator.
    float Tolerance = 0.0f;
    bool ByOperator = false;
    // The functions set here capture locals of AdjustSignal by reference, so a Quantity must not
    // outlive that call.
    std::function<float()> Measure;
    std::function<float(float measured)> Error;
    std::function<bool(float error)> LargeWarning;
    std::function<void(float setValue)> Correct;
    std::function<QString(float measured, const QString& what)> OutOfLimitText;
};

// Holds the scope state of one AdjustSignal call. There is no destructor to restore anything: Run
// puts back measurements 1 and 2, while AdjustSignal itself has to send the saved immediate,
// method and acquisition settings.
class Adjustment {
public:
    Adjustment(Context& ctx, int16_t device, float frequency)
        : Ctx(ctx)
        , Device(device)
        , RequestedFrequency(frequency)
    {
    }

    Context& Ctx;
    int16_t Device;
    float RequestedFrequency;
    QString Channel;
    QString SavedMeas1;
    QString SavedMeas2;
    QString SavedImm;
    QString SavedMeth;
    QString SavedAcq;
    bool MeasShown = false;

    void Send(const QString& command) { GpibSend(Ctx, Device, command); }
    QString Query(const QString& command) { return GpibQuery(Ctx, Device, command); }

    // Blocks for 3 s, or 8 s in all above 50 MHz, so that the reading is taken on a settled
    // signal. Averaging stays on afterwards; the caller returns to sample mode once it has read
    // its values.
    void Settle(bool average)
    {
        if (average)
            Send(QStringLiteral("ACQ:MODE AVE;NUMAV 16"));
        Send(QStringLiteral("TRIG:MAI SETL"));
        Delay(Ctx, 3.0f);
        if (RequestedFrequency > 50.0f)
            Delay(Ctx, 5.0f);
    }

    // MHz; an invalid measurement (the scope's 9.9E37) counts as 0.
    float ReadFrequency()
    {
        // The limit applies after the conversion to MHz: 9.9E37 becomes 9.9E31, still far above
        // 1e15. The finite test also catches a NaN, which would pass the comparison.
        const double mhz = Val(Query(QStringLiteral("MEASU:IMM:VAL?"))) / 1e6;
        return mhz > 1e15 || !std::isfinite(mhz) ? 0.0f : static_cast<float>(mhz);
    }

    // V pp; the scope's answer for "no valid measurement" (9.9E37) counts
    // as nothing measured, like an invalid frequency.
    float ReadAmplitude()
    {
        const double volts = Val(Query(QStringLiteral("MEASU:IMM:VAL?")));
        return std::fabs(volts) > 1e15 ? 0.0f : static_cast<float>(volts);
    }

    // Puts the quantity on the scope's screen while the operator turns the knob. It overwrites
    // measurements 1 and 2, and MeasShown records that they have to be put back.
    void ShowMeasurement(const QString& type)
    {
        Send(QStringLiteral("MEASU:MEAS1:TYPE ") + type + QStringLiteral(";SOU ") + Channel
            + QStringLiteral(";STATE ON"));
        Send(QStringLiteral("MEASU:MEAS2:STATE OFF"));
        MeasShown = true;
    }

    // Without a preceding ShowMeasurement nothing is sent, so an adjustment that needed no
    // operator leaves the displayed measurements alone.
    void RestoreMeasurements()
    {
        if (!MeasShown)
            return;
        Send(SavedMeas1);
        Send(SavedMeas2);
        MeasShown = false;
    }

    // Only raises the flag; the loop in Run has to be left separately, which is why a break
    // follows each call.
    void Abort() { Ctx.State.AbortTest = true; }

    void Run(const Quantity& q, float measured);
};

// The first pass judges the initial reading; every later pass measures again.
void Adjustment::Run(const Quantity& q, float measured)
{
    const ProgramState& s = Ctx.State;
    const bool generator = s.SGDevice != 0;
    // The value the generator was last told to give. It starts at the target, so the first
    // correction is right only if the generator was set to the target beforehand.
    float setValue = q.Target;
    // Counts the passes of the automatic correction: passes 1 to 5 correct, pass 6 asks the
    // operator. An answer of Yes sets it to 1, and the increment makes the next pass number 2.
    int count = 0;
    bool first = true;
    for (;;) {
        ++count;
        if (!first) {
            // Averaging is on for every repeated reading.
            Settle(true);
            measured = q.Measure();
            // Averaging is switched off again before any correction or dialog, so the screen
            // follows changes of the signal directly.
            Send(QStringLiteral("ACQ:MODE SAM"));
            Delay(Ctx, 1.0f);
        }
        first = false;

        const float error = q.Error(measured);
        if (std::fabs(error) <= q.Tolerance)
            break;

        if (q.LargeWarning(error)) {
            if (ShowMessage(Ctx, q.LargeText, StyleCritical | StyleYesNo, q.LargeTitle) == ButtonNo) {
                Abort();
                break;
            }
            // Above 6, so neither the retry question nor a correction follows: the generator
            // branch resets the count and the loop only measures again, after the operator has had
            // the chance to mend the setup.
            if (generator)
                count = 7;
        }

        if (generator && !q.ByOperator) {
            // Nothing valid measured: a correction would divide by zero, so
            // the operator is asked at once whether to try again.
            const bool nothingMeasured = measured <= 0.0f;
            if (count == 6 || (count < 6 && nothingMeasured)) {
                const QString text = QStringLiteral("Unable set the ") + s.SGName + QStringLiteral(" ")
                    + q.Name + QStringLiteral(" to within") + FormatValue(q.Tolerance, 103.0)
                    + QStringLiteral("%.\n\nDo you wish to try again ?");
                if (ShowMessage(Ctx, text, StyleCritical | StyleYesNo, q.ErrorTitle) == ButtonNo) {
                    Abort();
                    break;
                }
                count = 1;
            } else if (count < 6) {
                // Scales the last setting, not the target, so that corrections add up. With a
                // target of 1 V and 0.8 V measured, the generator is set to 1.25 V; if that gives
                // 1.05 V, the next setting is 1 * 1.25 / 1.05 = 1.19 V.
                setValue = static_cast<float>(static_cast<double>(q.Target) * setValue / measured);
                q.Correct(setValue);
            } else {
                count = 1;
            }
            continue;
        }

        // Reached without a generator, or when the operator adjusts this quantity himself. Each
        // pass then shows the direction to turn and waits for the answer before measuring again.
        const QString what = q.ByOperator ? QStringLiteral("signal") : s.SGName + QStringLiteral(" output");
        QString text = q.OutOfLimitText(measured, what);
        if (q.ByOperator)
            text += QStringLiteral("\n\nTry again ?");
        if (!MeasShown)
            ShowMeasurement(q.MeasType);
        const int answer = ShowMessage(Ctx, text,
            q.ByOperator ? (StyleCritical | StyleYesNoCancel) : (StyleCritical | StyleOkCancel),
            q.ErrorTitle);
        if (answer == ButtonCancel) {
            Abort();
            break;
        }
        // No is offered only when the operator adjusts the signal. It accepts the signal as it is:
        // the loop ends without AbortTest, unlike Cancel.
        if (answer == ButtonNo)
            break;
        count = 1;
    }
    // Each way out of the loop passes here, aborts included.
    RestoreMeasurements();
}

} // namespace

void AdjustSignal(Context& ctx, int16_t device, float frequency, float frequencyTolerance, float amplitude,
    float amplitudeTolerance)
{
    ProgramState& s = ctx.State;
    const bool generator = s.SGDevice != 0;

    // The sign of the handle is only a flag and has to be read before the magnitude is taken for
    // the bus.
    const bool amplitudeWarning = device >= 0;
    const int16_t scope = static_cast<int16_t>(std::abs(device));

    // Decided on the signed values, before the signs are taken off below; a negative value is not
    // 0 and so still asks for the check.
    bool checkFrequency = frequency != 0.0f && frequencyTolerance != 0.0f;
    bool checkAmplitude = amplitude != 0.0f && amplitudeTolerance != 0.0f;
    // Without a generator the check stays on with the magnitude, so the operator is still guided
    // to the value.
    if (frequency < 0.0f) {
        frequency = -frequency;
        if (generator)
            checkFrequency = false;
    }
    if (amplitude < 0.0f) {
        amplitude = -amplitude;
        if (generator)
            checkAmplitude = false;
    }
    const bool frequencyByOperator = frequencyTolerance < 0.0f;
    const bool amplitudeByOperator = amplitudeTolerance < 0.0f;
    frequencyTolerance = std::fabs(frequencyTolerance);
    amplitudeTolerance = std::fabs(amplitudeTolerance);

    Adjustment adj(ctx, scope, frequency);
    // The last three characters of the answer name the channel, such as CH1; the measurement
    // commands below use it as their source.
    adj.Channel = adj.Query(QStringLiteral("SEL?")).right(3);
    adj.Send(QStringLiteral("HEAD ON"));
    // Read with headers on because the answers are later sent back as commands, and a bare list of
    // values would not name the settings.
    adj.SavedMeas1 = WithoutUnits(adj.Query(QStringLiteral("MEASU:MEAS1?")));
    adj.SavedMeas2 = WithoutUnits(adj.Query(QStringLiteral("MEASU:MEAS2?")));
    adj.SavedImm = WithoutUnits(adj.Query(QStringLiteral("MEASU:IMM?")));
    adj.SavedMeth = adj.Query(QStringLiteral("MEASU:METH?"));
    adj.SavedAcq = adj.Query(QStringLiteral("ACQ?"));
    adj.Send(QStringLiteral("HEAD OFF"));
    // A scope that already averages keeps its own number of averages for the first reading.
    const bool averageNeeded = !adj.SavedAcq.contains(QStringLiteral("AVE"));

    adj.Send(QStringLiteral("MEASU:IMM:TYP FREQ;SOU ") + adj.Channel);
    adj.Send(QStringLiteral("MEASU:METH MINM"));
    WaitOpc(ctx, Gpib::T10s);

    // Both quantities are read after one settling time, before anything is corrected. Run judges
    // these readings on its first pass, so a signal already within tolerance costs no second wait.
    adj.Settle(averageNeeded);
    const float measuredFrequency = adj.ReadFrequency();
    adj.Send(QStringLiteral("MEASU:IMM:TYP PK2"));
    WaitOpc(ctx, Gpib::T10s);
    const float measuredAmplitude = adj.ReadAmplitude();
    adj.Send(QStringLiteral("ACQ:MODE SAM"));

    if (checkFrequency) {
        // The amplitude was read last, so the immediate measurement has to return to frequency
        // before Run can repeat it.
        adj.Send(QStringLiteral("MEASU:IMM:TYP FREQ"));
        Quantity q;
        q.Name = QStringLiteral("frequency");
        q.ErrorTitle = QStringLiteral("Frequency Error");
        q.LargeTitle = QStringLiteral("Large Frequency Error");
        q.LargeText = QStringLiteral(
            "The frequency error is greater than 25% !\nThe cause is probably an incorrect setup. \n\n"
            "Do you wish to continue ?");
        q.MeasType = QStringLiteral("FREQ");
        q.Target = frequency;
        q.Tolerance = frequencyTolerance;
        q.ByOperator = frequencyByOperator;
        q.Measure = [&]() { return adj.ReadFrequency(); };
        // Signed percent: 10.1 MHz for a wanted 10 MHz gives +1, and a reading of 0 gives -100.
        q.Error = [&](float measured) {
            return static_cast<float>((static_cast<double>(measured) / frequency - 1.0) * 100.0);
        };
        q.LargeWarning = [&](float error) { return error > 25.0f && !frequencyByOperator; };
        q.Correct = [&](float setValue) { SetSG(ctx, setValue, 0.0f); };
        q.OutOfLimitText = [&](float measured, const QString& what) {
            return QStringLiteral("The frequency is out of limit!\n")
                + (frequency > measured ? QStringLiteral("In") : QStringLiteral("De"))
                + QStringLiteral("crease the ") + what + QStringLiteral(" frequency to ")
                + EngFormat(
                    static_cast<float>(static_cast<double>(frequency) * 1e6), QStringLiteral(";Hz"), 103.0)
                + QStringLiteral(".");
        };
        adj.Run(q, measuredFrequency);
    }

    if (checkAmplitude && !s.AbortTest) {
        adj.Send(QStringLiteral("MEASU:IMM:TYP PK2PK"));
        Quantity q;
        q.Name = QStringLiteral("amplitude");
        q.ErrorTitle = QStringLiteral("Amplitude Error");
        q.LargeTitle = QStringLiteral("Large Amplitude Error");
        q.LargeText = QStringLiteral(
            "The amplitude error is greater than 50% !\nThe cause is probably a bad or not connected 50 ohm "
            "terminator or an incorrect setup. \n\nDo you wish to continue ?");
        q.MeasType = QStringLiteral("PK2");
        q.Target = amplitude;
        q.Tolerance = amplitudeTolerance;
        q.ByOperator = amplitudeByOperator;
        q.Measure = [&]() { return adj.ReadAmplitude(); };
        // Percent without sign. A reading of 0 gives exactly 100, which the equality test in
        // LargeWarning relies on.
        q.Error = [&](float measured) {
            return static_cast<float>(std::fabs(static_cast<double>(measured) / amplitude - 1.0) * 100.0);
        };
        // Nothing measured at all always warns; a large error only where the
        // generator is set for the scope's own input.
        q.LargeWarning = [&](float error) {
            return error == 100.0f || (error > 50.0f && !amplitudeByOperator && amplitudeWarning);
        };
        q.Correct = [&](float setValue) { SetSG(ctx, 0.0f, setValue); };
        q.OutOfLimitText = [&](float measured, const QString& what) {
            return QStringLiteral("The amplitude is out of limit!\n")
                + (measured >= amplitude ? QStringLiteral("De") : QStringLiteral("In"))
                + QStringLiteral("crease the ") + what + QStringLiteral(" amplitude to")
                + EngFormat(amplitude, QStringLiteral("V"), 103.0) + QStringLiteral(" P-P.");
        };
        adj.Run(q, measuredAmplitude);
    }

    adj.Send(adj.SavedImm);
    adj.Send(adj.SavedMeth);
    // SavedAcq was read with headers on, so the comparison needs them too; without them the two
    // texts would differ even for equal settings.
    adj.Send(QStringLiteral("HEAD ON"));
    if (adj.Query(QStringLiteral("ACQ?")) != adj.SavedAcq)
        adj.Send(adj.SavedAcq);
    adj.Send(QStringLiteral("HEAD OFF"));
    WaitOpc(ctx, Gpib::T10s);
}

// Cancel in the dialog sets AbortTest, which the caller has to look at, since nothing is returned.
// SetSG also gets the call when the amplitude is 0 or negative, even with no generator present.
void PromptSGSetting(Context& ctx, float frequency, float amplitude)
{
    ProgramState& s = ctx.State;
    if (amplitude > 0.0f && s.SGDevice == 0) {
        QString text;
        // The magnitude is shown, so a negative frequency reads like a positive one, converted
        // from MHz to Hz for EngFormat.
        if (frequency != 0.0f)
            text = QStringLiteral("Frequency: ")
                + EngFormat(static_cast<float>(std::fabs(static_cast<double>(frequency)) * 1e6),
                    QStringLiteral("Hz"), 1.1)
                + QStringLiteral("\n");
        else
            text = QStringLiteral("Don't change the Frequency.\n");
        text += QStringLiteral("Amplitude:  ") + EngFormat(amplitude, QStringLiteral("V pp"), 104.0)
            + QStringLiteral(" as seen on the scope.");
        if (ShowMessage(ctx, text, StyleExclamation | StyleOkCancel, QStringLiteral("Set the ") + s.SGName)
            == ButtonCancel)
            s.AbortTest = true;
        return;
    }
    SetSG(ctx, frequency, amplitude);
}
