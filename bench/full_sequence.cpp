// A full sequence (self calibration and every test the model has) on the
// default simulated station, one benchmark per catalogue model and one for
// all of them in a row: the wall time is what an end-to-end test of a model
// costs the suite. The counters "startup_s" and "virtual_s" are how long the
// start-up and the sequence would keep a real station busy. Goal: every model in well under a second,
// all 40 together in well under a minute.

#include "app/BuiltIns.h"
#include "app/HeadlessView.h"
#include "app/StartUp.h"
#include "app/Station.h"
#include "app/TestProtocol.h"
#include "core/Clock.h"
#include "core/Context.h"
#include "core/Operator.h"
#include "core/ScriptedOperator.h"
#include "scope/ScopeCatalogue.h"
#include "sim/ManualBench.h"
#include "sim/SimStation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The default station's files in a folder of their own, with the station
// file's scope model replaced.
bool WriteStation(const QDir& into, const QString& model, QString* stationFile)
{
    const QString defaultFile = DefaultStationFile();
    if (defaultFile.isEmpty())
        return false;
    const QDir source = QFileInfo(defaultFile).dir();
    for (const QString& name : source.entryList(QDir::Files)) {
        if (name != QFileInfo(defaultFile).fileName())
            QFile::copy(source.filePath(name), into.filePath(name));
    }
    QFile in(defaultFile);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    QJsonObject scope = root.value(QStringLiteral("scope")).toObject();
    scope[QStringLiteral("model")] = model;
    root[QStringLiteral("scope")] = scope;
    *stationFile = into.filePath(QStringLiteral("station.json"));
    QFile out(*stationFile);
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(root).toJson()) > 0;
}

struct SequenceOutcome {
    bool Ran = false;
    bool Passed = false;
    double StartUpSeconds = 0.0;
    double VirtualSeconds = 0.0; // the sequence alone
};

// Start-up and the full sequence in auto mode, unattended, no log.
SequenceOutcome RunFullSequence(const QString& model)
{
    SequenceOutcome outcome;
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QString stationFile;
    if (!WriteStation(QDir(dir.path()), model, &stationFile))
        return outcome;
    QString error;
    std::unique_ptr<Station> station = Station::OpenSimulated(stationFile, 0.0, &error);
    if (!station)
        return outcome;

    ScriptedOperator op;
    op.AnswerWhen(QStringLiteral("Do you want to create a Log File ?"), ButtonNo);
    op.AnswerWhen(QStringLiteral("Can't detect any signal."), ButtonCancel);
    station->Simulation()->Bench().InstallUnattended(op);
    Context ctx;
    ctx.Driver = station->Driver();
    ctx.Time = station->Time();
    ctx.Op = &op;
    ctx.State.AppDataFolder = dir.filePath(QStringLiteral("Veriscope"));
    ctx.State.StationFolder = station->StationFolder();
    HeadlessView view;
    TestProtocol protocol(ctx, view, StandardTests(), StandardRoutines());
    ctx.Host = &protocol;
    protocol.SetSimulated(true);

    const double start = ctx.Time->Now();
    BeginLoad(ctx, protocol);
    LoadProgram(ctx, protocol);
    FirstActivation(ctx, protocol);
    const double started = ctx.Time->Now();
    outcome.StartUpSeconds = started - start;
    outcome.Passed = protocol.FullSequence() == TestProtocol::SequenceOutcome::Passed;
    outcome.VirtualSeconds = ctx.Time->Now() - started;
    outcome.Ran = true;
    return outcome;
}

void Report(benchmark::State& state, const SequenceOutcome& outcome, int failed)
{
    if (!outcome.Ran)
        state.SkipWithError("the default station could not be loaded");
    state.counters["startup_s"] = outcome.StartUpSeconds;
    state.counters["virtual_s"] = outcome.VirtualSeconds;
    state.counters["failed"] = failed;
}

void FullSequenceOfModel(benchmark::State& state, const char* model)
{
    SequenceOutcome outcome;
    for (auto _ : state)
        outcome = RunFullSequence(QString::fromLatin1(model));
    Report(state, outcome, outcome.Passed ? 0 : 1);
}

void FullSequenceOfEveryModel(benchmark::State& state)
{
    SequenceOutcome total { true, true, 0.0, 0.0 };
    int failed = 0;
    for (auto _ : state) {
        total.StartUpSeconds = 0.0;
        total.VirtualSeconds = 0.0;
        failed = 0;
        for (const ScopeModelInfo& info : ScopeCatalogue()) {
            const SequenceOutcome one = RunFullSequence(QString::fromLatin1(info.Model));
            total.Ran = total.Ran && one.Ran;
            total.StartUpSeconds += one.StartUpSeconds;
            total.VirtualSeconds += one.VirtualSeconds;
            failed += one.Passed ? 0 : 1;
        }
    }
    Report(state, total, failed);
}

// One run each: a sequence is long and its wall time steady enough.
const bool Registered = [] {
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        benchmark::RegisterBenchmark(
            (std::string("FullSequence/") + info.Model).c_str(), FullSequenceOfModel, info.Model)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("FullSequence/AllModels", FullSequenceOfEveryModel)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
