#pragma once

#include "app/ProtocolBench.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The channels and setting the measuring fake tests print, one line each.
inline const QStringList FakeChannels
    = { QStringLiteral("CH1"), QStringLiteral("CH2"), QStringLiteral("CH3") };
inline const QString FakeSetting = QStringLiteral("200 mV/div");
constexpr double FakeNominal = 0.2;
constexpr double FakeTolerance = 0.004;

// A station whose tests 1 to 3 each print one result line per channel of
// FakeChannels, reading FakeNominal + Drift (CH2 drifts twice as fast), and
// pass when every reading is within FakeTolerance. Its finished tests go
// to a history recorder, as in the program.
struct MeasuringStation {
    MeasuringStation(const HistoryLocation& where, const QString& localFile, const QString& serial)
        : Bench(Tests())
        , Recorder(where, Station(), localFile)
    {
        Bench.Test.Ctx.State.ScopeName = QStringLiteral("TDS 754D");
        Bench.Test.Ctx.State.ScopeFirmware = QStringLiteral("4.2e");
        Bench.Test.Ctx.State.ScopeDevice = 1;
        Bench.Test.Ctx.State.SGDevice = 4;
        Bench.Test.Ctx.State.SGName = QStringLiteral("SG 5030");
        Recorder.SetSerial(serial);
        Bench.Protocol->Routines().TestFinished
            = [this](Context& ctx, int number, bool stopped, int status, const ResultRecords& records) {
                  Recorder.TestFinished(ctx, number, stopped, status, records);
              };
        Bench.Test.Ctx.State.CurrentTest = 0;
        *DriftOf = 0.0;
    }

    static HistoryStation Station()
    {
        HistoryStation station;
        station.Simulated = true;
        station.Driver = QStringLiteral("sim");
        station.Description = QStringLiteral("fake station");
        return station;
    }

    TestRegistry Tests()
    {
        TestRegistry tests;
        for (int number = 1; number <= 3; ++number) {
            tests.Register(number, [number, drift = DriftOf](Context& ctx) {
                ctx.State.CurrentTest = static_cast<int16_t>(number);
                ctx.Host->BeginTest(QString());
                ctx.Host->PrintFirst(QString(), QStringLiteral("header"));
                bool passed = true;
                for (int channel = 0; channel < FakeChannels.size(); ++channel) {
                    ResultRecord record;
                    record.Channel = FakeChannels[channel];
                    record.Setting = FakeSetting;
                    record.Nominal = FakeNominal;
                    record.LowerLimit = FakeNominal - FakeTolerance;
                    record.UpperLimit = FakeNominal + FakeTolerance;
                    record.Reading = FakeNominal + (channel == 1 ? 2 : 1) * *drift;
                    record.Unit = QStringLiteral("V");
                    const bool inside
                        = record.Reading >= record.LowerLimit && record.Reading <= record.UpperLimit;
                    passed = passed && inside;
                    ctx.Host->PrintResult(
                        QStringLiteral(" %1  %2  %3 V %4")
                            .arg(record.Channel, FakeSetting)
                            .arg(record.Reading, 0, 'f', 4)
                            .arg(inside ? QStringLiteral(" PASS") : QStringLiteral(" FAIL")),
                        record);
                }
                ctx.Host->EndOfTest(number, passed ? 1 : -1);
            });
        }
        return tests;
    }

    void SetDrift(double drift) { *DriftOf = drift; }
    void Run(int number) { Bench.Protocol->RunTest(number); }
    void RunAll()
    {
        for (int number = 1; number <= 3; ++number)
            Run(number);
    }

    std::shared_ptr<double> DriftOf = std::make_shared<double>(0.0);
    ProtocolBench Bench;
    HistoryRecorder Recorder;
};

// Opens a store or fails the test.
inline std::unique_ptr<HistoryStore> OpenStore(const HistoryLocation& where)
{
    QString error;
    auto store = HistoryStore::Open(where, &error);
    EXPECT_TRUE(store) << error.toStdString();
    return store;
}

inline HistoryLocation SqliteAt(const QString& file)
{
    HistoryLocation where;
    where.File = file;
    return where;
}

// The readings of test `number`'s line for `channel`, oldest first.
inline std::vector<double> ReadingsOf(
    HistoryReader& reader, const QString& serial, int number, const QString& channel)
{
    std::vector<double> values;
    for (const HistoryQuantity& quantity : reader.Quantities(serial)) {
        if (quantity.TestNumber == number && quantity.Channel == channel) {
            for (const HistoryReading& reading : reader.Readings(serial, quantity))
                values.push_back(reading.Record.Reading);
        }
    }
    return values;
}
