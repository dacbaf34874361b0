/*
 * Sets frequency and level of the signal generator, and the attenuator behind it, over the bus, or
 * asks the operator when SGDevice is 0. SetSG does the main work: it finds the command set by
 * SGType, takes the level from the caller or from CompTable, and sends one command line built from
 * the family's row. LastAmplitude and LastAttenuation in ctx.State live on between calls, so a
 * call that keeps the amplitude needs an earlier one that set it. ResetSG clears both through
 * SetSG(0, 0), because the hardware no longer matches them after a reset.
 */
#include "instruments/SignalGenerator.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "core/ShowMessage.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Peak-to-peak over rms for a sine wave: 1 V rms is about 2.83 V pp.
constexpr double TwoSqrt2 = 2.0 * 1.4142135623730951;

enum class Family { Other, SG5030, SME, Fluke };

// One row per generator family the program sets over the bus: the types
// that belong to it and how its commands are written.
struct GeneratorFamily {
    Family Kind;
    std::vector<int16_t> Types;
    // The largest level it is set to, peak to peak or rms.
    float MaxLevel;
    // Tells how to read MaxLevel, independently of the unit in the command. The SME row is limited
    // to 3.5 V peak to peak, yet its command carries rms, about 1.24 V at that limit.
    bool MaxIsRms;
    // "<Amplitude><level><AmplitudeUnit>", the level peak to peak or rms.
    const char* Amplitude;
    bool AmplitudeIsRms;
    const char* AmplitudeUnit;
    // "<Frequency><hertz><FrequencyUnit>".
    const char* Frequency;
    const char* FrequencyUnit;
    const char* OutputOn;
    const char* OutputOff;
    // What ResetSG sends after the output is off, one write each.
    std::vector<const char*> Reset;
};

const std::vector<GeneratorFamily>& GeneratorFamilies()
{
    // The rows are filled by position, so a new field in GeneratorFamily needs its value at the
    // same place in each row. The table is built once and stays, which keeps the pointers handed
    // out by FamilyOf valid.
    static const std::vector<GeneratorFamily> families = {
        { Family::SG5030, { 5030 }, 5.5f, false, "AMPL", false, ";", "FRE", ";", "OUT ON", "OUT OFF",
            { "REFREQ OFF;AMPL .01;FRE 1000" } },
        { Family::SME, { 2000, 3000, 6000 }, 3.5f, false, "POW", true, "V;", "FREQ", ";", "OUTP ON",
            "OUTP OFF", { "*RST", "UNIT:POW V", "POW 10 mV;FREQ 1E6" } },
        { Family::Fluke, { 6060, 6061, 6062 }, 1.0f, true, "AP", true, "V;", "FR", "HZ;", "RO1", "RO0",
            { "CL", "AP10MV;FR1MZ;RO0" } },
    };
    return families;
}

// The family of a generator type; null for one the program only prompts for.
const GeneratorFamily* FamilyOf(int16_t type)
{
    for (const GeneratorFamily& family : GeneratorFamilies())
        if (std::find(family.Types.begin(), family.Types.end(), type) != family.Types.end())
            return &family;
    return nullptr;
}

QString OutputCommand(const GeneratorFamily* family, bool on)
{
    // The empty text for an unknown family is what SendIfAny and SGOutput test before they write.
    if (!family)
        return {};
    return QString::fromLatin1(on ? family->OutputOn : family->OutputOff);
}

// An instrument we don't know gets no bytes at all rather than an empty write.
void SendIfAny(Context& ctx, int16_t device, const QString& command)
{
    if (!command.isEmpty())
        GpibSend(ctx, device, command);
}

// A window N holds 0.98 N <= A <= 1.02 N, both bounds in single precision.
bool InWindow(float amplitude, double n)
{
    const float low = static_cast<float>(0.98 * n);
    const float high = static_cast<float>(1.02 * n);
    return low <= amplitude && amplitude <= high;
}

// The defaults are the answer for a level that fits no window: no attenuation and column 0. SetSG
// then scales the table entry itself.
struct Attenuation {
    bool InWindow = false;
    float Factor = 1.0f;
    int Column = 0;
};

// Level times factor is the same in each table row: 0.006 x 500 and 1.2 x 2.5 both give 3 for the
// SG 5030, 0.006 x 400 and 1.2 x 2 both give 2.4 for the others. The generator thus stays near one
// level while the attenuator makes the steps, and one column of CompTable serves all these
// windows. A new window has to keep that product.
Attenuation ChooseAttenuation(Family family, float amplitude)
{
    struct Window {
        double N;
        float Factor;
    };
    static constexpr std::array<Window, 8> sg5030 { { { 0.006, 500 }, { 0.012, 250 }, { 0.03, 100 },
        { 0.06, 50 }, { 0.12, 25 }, { 0.3, 10 }, { 0.6, 5 }, { 1.2, 2.5f } } };
    static constexpr std::array<Window, 9> others { { { 0.006, 400 }, { 0.012, 200 }, { 0.03, 80 },
        { 0.06, 40 }, { 0.12, 20 }, { 0.3, 8 }, { 0.6, 4 }, { 1.2, 2 }, { 2.4, 1 } } };
    if (family == Family::SG5030) {
        for (const Window& w : sg5030)
            if (InWindow(amplitude, w.N))
                return { true, w.Factor, 0 };
        if (amplitude >= 2.94 && amplitude <= 3.06)
            return { true, 1.0f, 0 };
        // The window around 5 V is the one case that reads column 1 of CompTable.
        if (amplitude >= 4.9 && amplitude <= 5.1)
            return { true, 1.0f, 1 };
        return {};
    }
    for (const Window& w : others)
        if (InWindow(amplitude, w.N))
            return { true, w.Factor, 0 };
    return {};
}

// Text with a decimal point: format code 0 first, 1.1 when that shows none.
QString EngWithPoint(float value, const QString& unit, double code)
{
    QString text = EngFormat(value, unit, code);
    if (!text.contains(QLatin1Char('.')))
        text = EngFormat(value, unit, 1.1);
    return text;
}

// Must not return: SetSG goes on after its checks as if the values were valid, for example to
// index CompTable.
[[noreturn]] void ParameterMismatch(Context& ctx, const QString& frequency, float amplitude)
{
    ShowMessage(ctx,
        frequency + QStringLiteral(",") + StrForm(amplitude)
            + QStringLiteral("\n\nCorrect problem and restart."),
        StyleCritical, QStringLiteral("SetSG Parameter mismatch"));
    EndProgram(ctx);
}

} // namespace

void SetSG(Context& ctx, float frequency, float amplitude)
{
    ProgramState& s = ctx.State;
    // Nothing is sent here. The factors in use are 1 or more, so a remembered 0 differs from each
    // of them and makes the next SetSG set the attenuator again.
    if (frequency == 0.0f && amplitude == 0.0f) {
        s.LastAttenuation = 0.0f;
        s.LastAmplitude = 0.0f;
        return;
    }

    // Full auto mode is the only one with compensation; the tests below can only switch it off.
    bool compensated = s.AutoMode == FullAutoMode;

    bool keepFrequency = false;
    float hertz = 0.0f;
    if (frequency < 0.0f) {
        compensated = false;
        // -0.05 means 50 kHz without compensation. The product is formed in double and rounded to
        // float once.
        hertz = static_cast<float>(-static_cast<double>(frequency) * 1e6);
    } else if (frequency == 0.0f) {
        keepFrequency = true;
        compensated = false;
    } else {
        hertz = static_cast<float>(static_cast<double>(frequency) * 1e6);
    }
    // The mismatch message shows the frequency in Hz once it was converted.
    const QString frequencyText = keepFrequency ? StrForm(frequency) : StrForm(hertz);

    bool keepAmplitude = false;
    bool noCancel = false;
    if (amplitude == 0.0f) {
        keepAmplitude = true;
        // After SetSG(0, 0) there is nothing to keep, so the next call has to name an amplitude.
        if (s.LastAmplitude == 0.0f) {
            ShowMessage(ctx, QStringLiteral("No previous value found !"), StyleCritical,
                QStringLiteral("No Amplitude change ERROR"));
            EndProgram(ctx);
        }
    }
    if (amplitude < 0.0f) {
        noCancel = true;
        amplitude = -amplitude;
    }
    if (amplitude > 10.0f)
        compensated = false;

    const GeneratorFamily* row = FamilyOf(s.SGType);
    const Family family = row ? row->Kind : Family::Other;
    float vpp = 0.0f;
    float vrms = 0.0f;
    float factor = 1.0f;

    if (compensated) {
        int row = 0;
        if (!(frequency <= 0.1f)) {
            // Checked while still floating: a huge (or NaN) frequency would
            // not survive the conversion to a row index.
            const double wanted = std::nearbyint(static_cast<double>(frequency) / 49.99999) + 1.0;
            // Row 0 serves up to 0.1 MHz, then rows lie 50 MHz apart: 20 MHz gives row 1, 50 MHz
            // row 2, 1000 MHz row 21, the last. The divisor just below 50 pushes halfway values
            // up, as nearbyint normally rounds them to even: 125 MHz gives 2.5000005, so 3 and row
            // 4, not row 3. The negated test also catches NaN.
            if (!(wanted <= 21.0))
                ParameterMismatch(ctx, frequencyText, amplitude);
            row = static_cast<int>(wanted);
        }
        // The wanted level is remembered, not the table's setting, so that a later call with
        // amplitude 0 can look it up again for another frequency.
        if (!keepAmplitude)
            s.LastAmplitude = amplitude;
        const float level = s.LastAmplitude;

        const Attenuation att = ChooseAttenuation(family, level);
        factor = att.Factor;
        const float setting = s.CompTable[att.Column][row];
        // A table entry of 0 means the station file did not cover this row:
        // the generator would be set to nothing.
        if (setting <= 0.0f)
            ParameterMismatch(ctx, frequencyText, amplitude);
        float base = 1.0f;
        if (!att.InWindow) {
            const float reference = s.CompTable[0][0];
            if (reference <= 0.0f)
                ParameterMismatch(ctx, frequencyText, amplitude);
            // Outside the windows the row's entry is scaled by the wanted level over the entry for
            // row 0. With a reference of 3.0, a level of 1.5 halves the setting.
            base = level / reference;
        }
        vpp = base * setting;
        vrms = static_cast<float>(vpp / TwoSqrt2);
    } else {
        if (amplitude >= 10.0f) {
            // 10.5 asks for 0.5 V rms, which is about 1.41 V pp.
            vrms = amplitude - 10.0f;
            vpp = static_cast<float>(TwoSqrt2 * vrms);
        } else if (amplitude > 0.0f) {
            vpp = amplitude;
            vrms = static_cast<float>(vpp / TwoSqrt2);
        }
        // Stored as peak to peak even when the request was in rms.
        if (!keepAmplitude)
            s.LastAmplitude = vpp;
    }

    if (s.SGDevice != 0) {
        QString command;
        if (row) {
            // Checked before anything is sent, so a refused level leaves generator and attenuator
            // as they were. A kept amplitude without compensation arrives here as 0 and passes.
            if ((row->MaxIsRms ? vrms : vpp) > row->MaxLevel)
                ParameterMismatch(ctx, frequencyText, amplitude);
            // The compensated level depends on the frequency row, so it is
            // re-sent even when the caller keeps the amplitude.
            if (!(keepAmplitude && !compensated))
                command += QLatin1String(row->Amplitude) + StrForm(row->AmplitudeIsRms ? vrms : vpp)
                    + QLatin1String(row->AmplitudeUnit);
            if (!keepFrequency)
                command += QLatin1String(row->Frequency) + StrForm(hertz) + QLatin1String(row->FrequencyUnit);
            command += QLatin1String(row->OutputOn);
        }
        // The output is off while the attenuator changes, so the old level does not pass through
        // the new factor; the command sent afterwards ends by switching it on again. Without
        // compensation the factor is 1, which takes out any attenuation left by an earlier call.
        if (factor != s.LastAttenuation) {
            SendIfAny(ctx, s.SGDevice, OutputCommand(row, false));
            Delay(ctx, 0.5f);
            SetAttenuator(ctx, s.ATDevice, factor);
            s.LastAttenuation = factor;
        }
        SendIfAny(ctx, s.SGDevice, command);
        GpibGoToLocal(ctx, s.SGDevice);
        return;
    }

    QString text = keepFrequency
        ? QStringLiteral("Dont Change the Frequency.")
        : QStringLiteral("Frequency: ") + EngWithPoint(hertz, QStringLiteral("Hz"), 0.0);
    text += QStringLiteral("\n");
    if (keepAmplitude) {
        text += QStringLiteral("Don't Change the Amplitude.");
    } else {
        text += QStringLiteral("Amplitude:  ") + EngWithPoint(vpp, QStringLiteral("V pp"), 104.0)
            + QStringLiteral(" (") + EngWithPoint(vrms, QStringLiteral("V rms"), 104.0).trimmed()
            + QStringLiteral(")");
    }
    // Cancel does not stop anything here: SetSG returns normally, and the caller has to look at
    // AbortTest.
    const int answer
        = ShowMessage(ctx, text, noCancel ? StyleExclamation : (StyleExclamation | StyleOkCancel),
            QStringLiteral("Set the ") + s.SGName);
    if (answer == ButtonCancel)
        s.AbortTest = true;
}

void SGOutput(Context& ctx, bool on)
{
    const int16_t device = ctx.State.SGDevice;
    const QString command = OutputCommand(FamilyOf(ctx.State.SGType), on);
    if (!command.isEmpty()) {
        GpibSend(ctx, device, command);
        GpibGoToLocal(ctx, device);
    }
    Delay(ctx, 0.5f);
}

void ResetSG(Context& ctx)
{
    ProgramState& s = ctx.State;
    if (s.SGDevice == 0) {
        // 0.05 MHz is the 50 kHz of the prompt, and the minus sign leaves out Cancel, so a reset
        // cannot raise AbortTest.
        SetSG(ctx, 0.05f, -0.01f);
        return;
    }
    // The output goes off first, so that the levels set during the reset do not appear on it.
    SGOutput(ctx, false);
    if (const GeneratorFamily* family = FamilyOf(s.SGType))
        for (const char* command : family->Reset)
            GpibSend(ctx, s.SGDevice, QString::fromLatin1(command));
    GpibGoToLocal(ctx, s.SGDevice);
    // The attenuator is reset next, so its remembered factor must be forgotten; otherwise a later
    // SetSG with the same factor would skip it.
    SetSG(ctx, 0.0f, 0.0f);
    ResetInstrument(ctx, s.ATDevice);
}

void SetAttenuator(Context& ctx, int16_t device, float factor)
{
    // Factor 0 is the mark for "nothing remembered", not a setting.
    if (device == 0 || factor == 0.0f)
        return;
    GpibSend(ctx, device, QStringLiteral("ATT ") + FormatValue(factor, 103.0));
    GpibGoToLocal(ctx, device);
    Delay(ctx, 0.001f);
}

void ResetInstrument(Context& ctx, int16_t device)
{
    if (device == 0)
        return;
    GpibSend(ctx, device, QStringLiteral("INIT"));
    GpibGoToLocal(ctx, device);
}
