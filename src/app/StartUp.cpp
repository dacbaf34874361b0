/*
 * Brings the program from an empty state to one that is ready for tests, in three steps. BeginLoad
 * sets the texts, LoadProgram fills in the folders and searches the bus for the scope and
 * instruments, and FirstActivation resets, prepares the scope and tells the operator what to
 * connect. The steps share the program state in the context and need this order, since later ones
 * build on what earlier ones stored.
 */
#include "app/StartUp.h"

#include "app/ProgramInfo.h"
#include "app/TestProtocol.h"
#include "core/AppSettings.h"
#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/InstrumentDiscovery.h"
#include "scope/ScopeCatalogue.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeIdentity.h"

#include <QDir>

void BeginLoad(Context& ctx, TestProtocol& protocol)
{
    ProgramState& state = ctx.State;
    state.VersionText = ProgramVersionText();
    state.ReleaseText = QStringLiteral("Feb 2025");
    state.CaptionText = MakeCaptionText(state.VersionText, state.ReleaseText);
    protocol.SetCaption(state.CaptionText);
}

bool AboutRequested(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.contains(QLatin1Char('?')))
            return true;
    }
    return false;
}

void LoadProgram(Context& ctx, TestProtocol& protocol)
{
    ProgramState& state = ctx.State;
    // A folder that is already set is kept. This one has to be filled in before
    // StationFolderSetting gets it below.
    if (state.AppDataFolder.isEmpty())
        state.AppDataFolder = DefaultAppDataFolder();
    QDir().mkpath(state.AppDataFolder);
    // AssembleSession may have put the station's own folder here; an empty one falls back to the
    // setting.
    if (state.StationFolder.isEmpty())
        state.StationFolder = StationFolderSetting(state.AppDataFolder);
    state.SkewFileName = QStringLiteral("SysSkew.dat");

    // The menus stay off until FirstActivation turns them on again, after the scope is prepared.
    protocol.SetTopMenusEnabled(false);

    state.CrLf = QStringLiteral("\r\n");
    TestProtocol::NameTests(state);
    protocol.TestStatusUpdate();

    state.DefaultTimeout = Gpib::T3s;
    GpibInitBus(ctx, 1);

    // Each listener is handed out once: the scope first, then the roles,
    // then the identification of the scope that was claimed.
    FindScopeAndInstruments(ctx);
    protocol.SetScopeLabel(CompleteScopeIdentity(ctx));
}

QString ConnectionInstructions(const Context& ctx)
{
    const ProgramState& state = ctx.State;
    QStringList paragraphs;
    paragraphs << QStringLiteral("Make sure the manual RF switch is set to ") + state.SGName
            + QStringLiteral(".");
    paragraphs << QStringLiteral("Connect the System Channel cables (1 through 4) to ")
            + (HasAuxInputs(state.ScopeClass) ? QStringLiteral("CH1, CH2, AUX1 and AUX2.")
                                              : QStringLiteral("CH1 through CH4."));
    paragraphs << QStringLiteral("Connect the System cable #0 to PROBE COMPENSATOR posts on the frontpanel.");
    static const QStringList withoutRearPanel { QStringLiteral("520"), QStringLiteral("520A"),
        QStringLiteral("524A") };
    // The match is on the whole model text, so a "520A" gets the three general paragraphs and a
    // "540" gets five more, eight in all.
    if (!withoutRearPanel.contains(state.ScopeModel)) {
        paragraphs << QStringLiteral("Connect the System cable #1 to SIGNAL OUT on the rear panel.")
                   << QStringLiteral("Connect the System cable #2 through a 50 ohm termination "
                                     "to AUX TRIG IN on the rear panel. ")
                   << QStringLiteral("Connect the System cable #3 to MAIN TRIG OUT on the rear "
                                     "panel.")
                   << QStringLiteral("Connect the System cable #4 to DELAYED TRIG OUT on the "
                                     "rear panel.")
                   << QStringLiteral("Don't use any terminations except on AUX TRIG IN.");
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

void FirstActivation(Context& ctx, TestProtocol& protocol)
{
    ProgramState& state = ctx.State;
    // Only a value that reads as zero shows the splash, and a missing setting counts as "0".
    if (Val(SettingText(QStringLiteral("SkipSplash"), QStringLiteral("0"))) == 0)
        protocol.Intro(3);

    protocol.ResetAll();
    InitScope(ctx);
    DecideAutoMode(ctx);
    // AutoMode is read only after DecideAutoMode has run; in manual mode no instructions appear.
    if (state.AutoMode != ManualMode)
        ShowMessage(ctx, ConnectionInstructions(ctx), StyleInformation, QStringLiteral("Setup"));

    protocol.SetTopMenusEnabled(true);
    // Without the log folder under the application-data folder, appending is switched off. This
    // follows the general enabling so that it has the last word.
    if (!QDir(state.AppDataFolder + QLatin1Char('/') + state.LogFolderName).exists())
        protocol.SetMenuEnabled(Control::AppendLogFile, false);
}
