/*
 * Sets and resets the calibrator over the bus, or asks the operator to do it by hand when none is
 * connected. SetCalibrator first takes the function text apart and checks it against value and
 * frequency, then builds either one command string or one dialog text. ResetCalibrator relies on
 * it for the manual case. Instruments reached over the bus are handed back to local control after
 * each command.
 */
#include "instruments/Calibrator.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "core/ShowMessage.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"

namespace {

// A number as plain decimal digits without blanks (".5", "-2", ".00005"):
// the calibrator reads no exponent form.
QString PlainDecimal(float value)
{
    QString text = StrForm(value).remove(QLatin1Char(' '));
    const int e = text.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
    if (e < 0)
        return text;
    // Moves the decimal point by hand. 5E-05 has the digit 5 and 1 - 5 = -4 integer digits, so
    // four zeros go in front: .00005. 1.5E+07 has the digits 15 and 8 integer digits, so six zeros
    // follow: 15000000.
    QString mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith(QLatin1Char('-'));
    if (negative)
        mantissa.remove(0, 1);
    int point = mantissa.indexOf(QLatin1Char('.'));
    QString digits = mantissa;
    if (point < 0) {
        point = digits.size();
    } else {
        digits.remove(point, 1);
    }
    const int integerDigits = point + exponent;
    QString result;
    if (integerDigits <= 0) {
        result = QStringLiteral(".") + QString(-integerDigits, QLatin1Char('0')) + digits;
    } else if (integerDigits >= digits.size()) {
        result = digits + QString(integerDigits - digits.size(), QLatin1Char('0'));
    } else {
        result = digits.left(integerDigits) + QStringLiteral(".") + digits.mid(integerDigits);
    }
    // Only zeros after a decimal point may go; those of a whole number such as 100 carry its size.
    if (result.contains(QLatin1Char('.'))) {
        while (result.endsWith(QLatin1Char('0')))
            result.chop(1);
        if (result.endsWith(QLatin1Char('.')))
            result.chop(1);
    }
    if (result.isEmpty())
        result = QStringLiteral("0");
    return negative ? QStringLiteral("-") + result : result;
}

} // namespace

// The function ends in V, A or R. A leading * clears the calibrator first, a 2 or 4 before V or R
// chooses the wiring, and a plain lower-case letter takes the Cancel button from the manual
// dialog. A frequency of 0 means DC.
void SetCalibrator(Context& ctx, float value, const QString& function, float frequency)
{
    ProgramState& s = ctx.State;

    QString text = function.trimmed();
    bool clearFirst = false;
    if (text.startsWith(QLatin1Char('*'))) {
        clearFirst = true;
        text.remove(0, 1);
    }
    bool noCancel = false;
    if (!text.isEmpty() && QStringLiteral("var").contains(text)) {
        noCancel = true;
        text = text.toUpper();
    }

    enum class Wiring { None, TwoWire, FourWire };
    Wiring wiring = Wiring::None;
    if (!text.isEmpty()) {
        // The position in the list tells the wiring: 2V is found at 0, 2R at 3, 4V at 6 and 4R at
        // 9. A plain V is not found, because the blank in front must match too, and leaves the
        // wiring unset.
        const int at = QStringLiteral(" 2V 2R 4V 4R").indexOf(QStringLiteral(" ") + text.toUpper());
        if (at == 0 || at == 3)
            wiring = Wiring::TwoWire;
        else if (at == 6 || at == 9)
            wiring = Wiring::FourWire;
    }

    // An empty function names no quantity at all.
    const QString letterText = text.right(1);
    if (letterText.isEmpty() || !QStringLiteral("VAR").contains(letterText)) {
        ShowMessage(ctx,
            QStringLiteral("Function: ") + letterText + QStringLiteral("\n\nCorrect problem and restart."),
            StyleCritical, QStringLiteral("SetCalibrator Unknown Function"));
        EndProgram(ctx);
    }
    QChar letter = letterText.at(0);

    // A resistance must not be negative or have a frequency. For the other functions a negative
    // value is allowed for DC only: -5 V at 0 Hz passes, -5 V at 1000 Hz does not.
    const bool valid = letter == QLatin1Char('R') ? (value >= 0.0f && frequency <= 0.0f)
                                                  : (value >= 0.0f || frequency <= 0.0f);
    if (!valid) {
        ShowMessage(ctx,
            StrForm(value) + QStringLiteral(", ") + letter + QStringLiteral(",") + StrForm(frequency)
                + QStringLiteral("\n\nCorrect problem and restart."),
            StyleCritical, QStringLiteral("SetCalibrator Parameter mismatch"));
        EndProgram(ctx);
    }
    // The calibrator's command letter for resistance is Z. The change comes after the check above,
    // which still tests for R; everything below tests for Z.
    if (letter == QLatin1Char('R'))
        letter = QLatin1Char('Z');

    if (s.CalibratorDevice != 0) {
        // The parts are joined in a fixed order: 10 with function *2V and frequency 0 gives
        // CC10VX0R0+,N, and 100 with 4R gives 100ZX1+,N. A negative value already carries its
        // sign, so no + is added.
        QString command = PlainDecimal(value) + letter;
        if (wiring == Wiring::FourWire) {
            command += QStringLiteral("X1");
            if (letter == QLatin1Char('V'))
                command += QStringLiteral("R1");
        } else if (wiring == Wiring::TwoWire) {
            command += QStringLiteral("X0");
            if (letter == QLatin1Char('V'))
                command += QStringLiteral("R0");
        }
        if (frequency != 0.0f)
            command += PlainDecimal(frequency) + QStringLiteral("H");
        else if (value >= 0.0f)
            command += QStringLiteral("+");
        if (clearFirst)
            command.prepend(QStringLiteral("CC"));
        command += QStringLiteral(",N");
        GpibSend(ctx, s.CalibratorDevice, command);
        Delay(ctx, 1.0f);
        GpibGoToLocal(ctx, s.CalibratorDevice);
        return;
    }

    QString suffix;
    if (letter != QLatin1Char('Z')) {
        if (frequency == 0.0f) {
            suffix = QStringLiteral(", DC");
        } else {
            QString hz = EngFormat(frequency, QStringLiteral("Hz"), 0.0);
            // A result without a decimal point is formatted a second time in the other form, whose
            // leading blanks are then removed.
            if (!hz.contains(QLatin1Char('.')))
                hz = EngFormat(frequency, QStringLiteral("Hz"), 1.1);
            while (hz.startsWith(QLatin1Char(' ')))
                hz.remove(0, 1);
            suffix = QStringLiteral(", ") + hz;
        }
    }
    const QString unit = letter == QLatin1Char('Z') ? QStringLiteral("Ohm") : QString(letter);
    const QString prompt = EngFormat(value, unit, 0.0).trimmed() + suffix;
    const int answer
        = ShowMessage(ctx, prompt, noCancel ? StyleExclamation : (StyleExclamation | StyleOkCancel),
            QStringLiteral("Set the ") + s.CalibratorName);
    if (answer == ButtonCancel)
        s.AbortTest = true;
}

// Without a calibrator on the bus the operator is asked to set 0 V DC; the lower-case v leaves him
// no Cancel, so a reset does not offer to abort the test.
void ResetCalibrator(Context& ctx)
{
    ProgramState& s = ctx.State;
    if (s.CalibratorDevice == 0) {
        SetCalibrator(ctx, 0.0f, QStringLiteral("v"), 0.0f);
        return;
    }
    GpibSend(ctx, s.CalibratorDevice, QStringLiteral("CC"));
    GpibGoToLocal(ctx, s.CalibratorDevice);
    if (s.AutoMode != ManualMode)
        Delay(ctx, 1.0f);
}

// With no generator on the bus this does nothing and, unlike ResetCalibrator, does not ask the
// operator.
void ResetCalibrationGenerator(Context& ctx)
{
    const int16_t device = ctx.State.CGDevice;
    if (device == 0)
        return;
    GpibSend(ctx, device, QStringLiteral("INIT"));
    GpibGoToLocal(ctx, device);
}
