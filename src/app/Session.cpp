/*
 * Copies the station's bus, clock and folder into the context, tells the protocol what it runs on,
 * and hooks the history recorder to the end of each test when a history is wanted.
 */
#include "app/Session.h"

#include "app/Station.h"
#include "app/TestProtocol.h"
#include "core/Context.h"
#include "gpib/GpibDriver.h"
#include "history/HistoryRecorder.h"

HistoryStation AssembleSession(Context& ctx, TestProtocol& protocol, const Station& station,
    const HistoryLocation* where, std::unique_ptr<HistoryRecorder>& history)
{
    // The station keeps ownership of both objects, so it must outlive their use through the
    // context.
    ctx.Driver = station.Driver();
    ctx.Time = station.Time();
    ctx.State.StationFolder = station.StationFolder();
    protocol.SetSimulated(station.Simulated());
    protocol.SetCaptionNote(station.Driver()->CaptionNote());

    HistoryStation recorded;
    recorded.Simulated = station.Simulated();
    recorded.Driver = station.Simulated() ? QStringLiteral("sim") : station.Driver()->Name();
    recorded.Description = RecordedStation(station.Description());
    if (!where)
        return recorded;
    // The callback below holds a reference to the caller's pointer, not to the recorder, so that
    // variable must live as long as the callback; once it's reset, finished tests go unrecorded.
    history = std::make_unique<HistoryRecorder>(*where, recorded);
    // The recorder may go before the protocol (at the program's end).
    protocol.Routines().TestFinished = [&history](Context& context, int testNumber, bool stopped, int status,
                                           const ResultRecords& records) {
        if (history)
            history->TestFinished(context, testNumber, stopped, status, records);
    };
    return recorded;
}
