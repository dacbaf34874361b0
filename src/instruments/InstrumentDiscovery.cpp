/*
 * Fills the instrument roles in ctx.State from identification answers on the bus, then decides
 * whether auto mode can be offered. Each search stores a device handle, where 0 means that the
 * role is empty, and DecideAutoMode later judges the set by these handles. The type numbers and
 * names stored here also steer other code: SetSG picks its command set by SGType, and LoadCompData
 * builds a file name from SGName. On Yes the compensation data is loaded before the final mode is
 * chosen, since loading can itself lower the mode.
 */
#include "instruments/InstrumentDiscovery.h"

#include "core/BoundedFile.h"
#include "core/Context.h"
#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "core/ShowMessage.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "instruments/CompData.h"
#include "instruments/Switch.h"
#include "scope/ScopeCatalogue.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeIdentity.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

const QString IdQuery = QStringLiteral("ID?");

// A type number from an instrument's answer; an absurd answer must not wrap
// round into another instrument's number.
int16_t WholeNumber(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The inner clamp keeps the value within what lround can return, the outer one within int16_t.
    // An answer of 70000 becomes 32767, where a bare cast would wrap to 4464.
    return static_cast<int16_t>(std::clamp(std::lround(std::clamp(value, -1e6, 1e6)), -32768L, 32767L));
}

} // namespace

void FindAttenuator(Context& ctx)
{
    auto& state = ctx.State;
    state.ATDevice = FindDevice(ctx, IdQuery, QStringLiteral("!AT5010"));
    if (state.ATDevice == 0)
        return;
    state.ATType = 5010;
    state.ATName = QStringLiteral("AT 5010");
    // The station's PG 509 answers like an AT 5010; the second one is it.
    const int16_t second = FindDevice(ctx, IdQuery, QStringLiteral("!AT5010"));
    // With a single unit the PG role stays empty; DecideAutoMode does not ask for it.
    if (second != 0) {
        state.PGDevice = second;
        state.PGName = QStringLiteral("PG 509");
        state.PGType = 509;
    }
}

void FindSignalGenerator(Context& ctx)
{
    auto& state = ctx.State;
    state.SGDevice = FindDevice(ctx, QStringLiteral("*IDN?"), QStringLiteral("!SME"));
    if (state.SGDevice != 0) {
        const QString answer = GpibQuery(ctx, state.SGDevice, QStringLiteral("*IDN?"));
        const qsizetype p = answer.indexOf(QLatin1String("SME"));
        // The two characters after "SME" give both type and name: "02" becomes 2000 and "R&S
        // SME02". The type has to match an entry of the family table in SignalGenerator.cpp, and
        // the name is also the stem of the compensation file.
        const QString variant = p < 0 ? QString() : answer.mid(p + 3, 2);
        state.SGType = WholeNumber(1000.0 * Val(variant));
        state.SGName = QStringLiteral("R&S SME") + variant;
        // Returning at the first match keeps the later searches from overwriting SGDevice.
        return;
    }
    state.SGDevice = FindDevice(ctx, IdQuery, QStringLiteral("!606"));
    if (state.SGDevice != 0) {
        const QString answer = GpibQuery(ctx, state.SGDevice, QStringLiteral("ID??"));
        state.SGType = WholeNumber(Val(answer));
        // The whole answer becomes part of the name, and so of the compensation file's name too.
        state.SGName = QStringLiteral("Fluke ") + answer;
        return;
    }
    state.SGDevice = FindDevice(ctx, IdQuery, QStringLiteral("!SG5030"));
    if (state.SGDevice != 0) {
        state.SGName = QStringLiteral("SG 5030");
        state.SGType = Sg5030Type;
        return;
    }
    // The handle is 0 here, but the name is still needed: SetSG puts it in the title of its
    // operator prompt.
    state.SGName = QStringLiteral("Signal Generator");
}

void FindCalibrationGenerator(Context& ctx)
{
    auto& state = ctx.State;
    state.CGDevice = FindDevice(ctx, IdQuery, QStringLiteral("!?CG50"));
    if (state.CGDevice == 0)
        return;
    const QString answer = GpibQuery(ctx, state.CGDevice, IdQuery);
    const qsizetype p = answer.indexOf(QLatin1String("50"));
    // Four characters from the first "50" onward are the model: an answer containing "CG5011"
    // gives "CG 5011" and type 5011.
    const QString number = p < 0 ? QString() : answer.mid(p, 4);
    state.CGName = QStringLiteral("CG ") + number;
    state.CGType = WholeNumber(Val(number));
}

void FindCalibrator(Context& ctx)
{
    auto& state = ctx.State;
    state.CalibratorDevice = FindDevice(ctx, IdQuery, QStringLiteral("!0.!"));
    if (state.CalibratorDevice != 0) {
        state.CalibratorName = QStringLiteral("Fluke 5100A/B");
        state.CalibratorType = 5100;
    } else {
        state.CalibratorName = QStringLiteral("Calibrator");
    }
}

bool ReadSwitchConfig(const QString& path, QString& config, QString* error)
{
    QByteArray content;
    if (ReadBoundedFile(path, SwitchConfigLimit, &content, error) != BoundedRead::Ok)
        return false;
    // A line ends at LF, CR LF or a lone CR, as station files come from any
    // editor; splitting on each of them leaves only empty lines in between.
    QByteArray lines = content;
    lines.replace('\r', '\n');
    QString joined;
    // Example: "CH1:A1\r\nCH2:C3;" becomes "CH1:A1;CH2:C3;". The added ";" is what keeps entries
    // on separate lines apart once they are joined.
    for (const QByteArray& raw : lines.split('\n')) {
        if (raw.isEmpty())
            continue;
        QString line = QString::fromLatin1(raw);
        if (!line.endsWith(QLatin1Char(';')))
            line += QLatin1Char(';');
        joined += line;
    }
    // Assigned only at the end, so a failed read leaves the caller's text as it was.
    config = joined;
    return true;
}

void FindSwitch(Context& ctx)
{
    auto& state = ctx.State;
    const QString si5020 = QStringLiteral("!SI5020");
    // The order of discovery fixes the wiring: RouteSignal sends banks A and B to the first unit
    // found and banks C and D to the second.
    state.SwitchDevice = FindDevice(ctx, IdQuery, si5020);
    if (state.SwitchDevice != 0)
        state.SwitchDevice2 = FindDevice(ctx, IdQuery, si5020);

    if (state.SwitchDevice2 != 0) {
        QString config;
        const QString file = state.StationFolder + QStringLiteral("/SI5020.cfg");
        QString why;
        if (!ReadSwitchConfig(file, config, &why)) {
            // Without its wiring the pair cannot route anything: no switch,
            // without a word for a missing file. One that is there and
            // refused (a device, far too large) is named for whoever looks.
            if (QFileInfo::exists(file))
                qWarning("%s: %s", qUtf8Printable(file), qUtf8Printable(why));
            // Both handles must go: RouteSignal tests the first one, DecideAutoMode the second.
            state.SwitchDevice = 0;
            state.SwitchDevice2 = 0;
            return;
        }
        state.SwitchType = 5020;
        state.SwitchName = QStringLiteral("SI 5020");
        // Faulty entries are reported and dropped here, but the switch is kept with the remaining
        // ones.
        state.SwitchConfig = CheckSwitchConfig(ctx, config);
        return;
    }

    // A single SI 5020 stays claimed but unused.
    state.SwitchDevice = FindDevice(ctx, IdQuery, QStringLiteral("!SI5010"));
    // SwitchDevice2 is 0 on this path, so a station with an SI 5010 does not count as complete in
    // DecideAutoMode.
    if (state.SwitchDevice != 0) {
        state.SwitchType = 5010;
        state.SwitchName = QStringLiteral("SI 5010");
    }
}

void FindScopeAndInstruments(Context& ctx)
{
    FindScope(ctx);
    FindAttenuator(ctx);
    FindSignalGenerator(ctx);
    FindCalibrationGenerator(ctx);
    FindCalibrator(ctx);
    FindSwitch(ctx);
}

void DecideAutoMode(Context& ctx)
{
    auto& state = ctx.State;
    const bool unsuitableGenerator = state.SgIs5030() && IsOneGigahertzModel(state.ScopeModel);
    const bool complete = state.ATDevice != 0 && state.SGDevice != 0 && state.CGDevice != 0
        && state.CalibratorDevice != 0 && state.SwitchDevice2 != 0;

    // An incomplete station leaves AutoMode untouched; at most the operator is told about the
    // generator.
    if (!complete) {
        if (unsuitableGenerator) {
            ShowMessage(ctx,
                QStringLiteral("SG5030 can not be used for Bandwidth and Trigger Sensitivity checks "
                               "on this 1 GHz scope !\n"
                               "Use a manual generator, e.g. SG 504, for these tests.\n"),
                StyleInformation, QStringLiteral("Unsuitable Signal Generator"));
        }
        return;
    }

    QString question;
    const bool partial = unsuitableGenerator;
    if (partial) {
        question = QStringLiteral("This is a 1 GHz scope and no suitable SG has been found !\n"
                                  "Auto mode will be disabled for Bandwidth and Trigger Sensitivity checks.\n"
                                  "Use a manual generator, e.g. SG 504, for these tests.\n");
    }
    question += QStringLiteral("Do you want to continue in Auto mode ?");
    // Only the plain question is this short. With the 1 GHz text in front it exceeds 100
    // characters, and the generator, just called unsuitable, is not proposed.
    if (question.size() < 100)
        question += QLatin1Char('\n') + state.SGName + QStringLiteral(" will be used for SG.");
    question += QStringLiteral("\n\nCancel terminates this application.");

    const int answer
        = ShowMessage(ctx, question, StyleQuestion | StyleYesNoCancel, QStringLiteral("Auto mode possible"));
    // No matches neither branch and leaves mode, caption and menu as they are.
    if (answer == ButtonYes) {
        LoadCompData(ctx);
        // If the mode was manual before, it still is only when both files were loaded. A missing
        // skew table has made it DelayByHand by now, and an unsuitable generator then turns that
        // into BandwidthAndDelayByHand. A mode that already has the bandwidth by hand needs no
        // change.
        if (state.AutoMode == ManualMode)
            state.AutoMode = partial ? BandwidthByHand : FullAutoMode;
        else if (state.AutoMode == DelayByHand && partial)
            state.AutoMode = BandwidthAndDelayByHand;
        state.CaptionText += QStringLiteral("  (")
            + (state.AutoMode > ManualMode ? QStringLiteral("Partial ") : QString())
            + QStringLiteral("Auto)");
        if (ctx.Host) {
            ctx.Host->SetCaption(state.CaptionText);
            ctx.Host->SetMenuEnabled(Control::DisableAuto, true);
        }
    } else if (answer == ButtonCancel) {
        // Cancel closes the main window: its unload steps, then the end.
        ShowInfo(ctx, QStringLiteral("Please wait while the program shuts down."));
        // The resets still need the running program and the bus, so EndProgram comes last.
        if (ctx.Host)
            ctx.Host->ResetAll();
        ResetScope(ctx);
        EndProgram(ctx);
    }
}
