#pragma once

#include "app/ProtocolFixture.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

#include <QDate>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The channels and setting the measuring fake tests print, one line each.
inline const QStringList FakeChannels
    = { QStringLiteral("CH1"), QStringLiteral("CH2"), QStringLiteral("CH3") };
inline const QString FakeSetting = QStringLiteral("200 mV/div");
inline const QString ScopeIdentity = QStringLiteral("TEKTRONIX,TDS 754D,0,CF:91.1CT FV:v4.2e");
inline const QString GeneratorIdentity = QStringLiteral("ID TEKTRONIX,SG5030,V1.2");
// The serial number the stored runs are of, and the day the standards'
// due dates are reckoned from.
inline const QString Serial = QStringLiteral("B010000");
inline const QDate Today(2026, 12, 18);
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
        // The discovery found the scope at bus address 1 and the generator
        // at 7, handing out handles 1 and 4.
        Bench.Test.Ctx.State.ListenerList = { 2, 1, 7 };
        Bench.Test.Ctx.State.ListenerDevice = { 0, 1, 4 };
        Bench.Test.Ctx.State.ListenerIdentity[1] = ScopeIdentity;
        Bench.Test.Ctx.State.ListenerIdentity[2] = GeneratorIdentity;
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
            tests.Register(number, [number, drift = DriftOf, stop = StopOf](Context& ctx) {
                ctx.State.CurrentTest = static_cast<int16_t>(number);
                ctx.Host->BeginTest(QString());
                ctx.Host->PrintFirst(QString(), QStringLiteral("header"));
                bool passed = true;
                // Stopped: Exit Test pressed after the first line.
                const int lines = *stop ? 1 : static_cast<int>(FakeChannels.size());
                for (int channel = 0; channel < lines; ++channel) {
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
                if (*stop)
                    ctx.State.AbortTest = true;
                ctx.Host->EndOfTest(number, passed ? TestOutcome::NothingMeasured : TestOutcome::Failed);
            });
        }
        return tests;
    }

    void SetDrift(double drift) { *DriftOf = drift; }
    // The next tests are stopped after their first result line.
    void SetStopping(bool stopping) { *StopOf = stopping; }
    void Run(int number) { Bench.Protocol->RunTest(number); }
    void RunAll()
    {
        for (int number = 1; number <= 3; ++number)
            Run(number);
    }

    std::shared_ptr<double> DriftOf = std::make_shared<double>(0.0);
    std::shared_ptr<bool> StopOf = std::make_shared<bool>(false);
    ProtocolFixture Bench;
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

// Rows of a query on a raw connection to a SQLite file, each row's columns
// joined by "|".
inline QStringList QueryRows(const QString& file, const QString& sql)
{
    const QString name = QUuid::createUuid().toString();
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        while (query.next()) {
            QStringList columns;
            for (int c = 0; c < query.record().count(); ++c)
                columns << query.value(c).toString();
            rows << columns.join(QLatin1Char('|'));
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Overwrites the page holding `table`'s root with bytes no page has: the
// header and the schema stay sound, only a write to that table finds the
// damage.
inline bool DamageTable(const QString& file, const QString& table)
{
    const QStringList page = QueryRows(file, QStringLiteral("PRAGMA page_size"));
    const QStringList root
        = QueryRows(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table));
    // The write-ahead log folded into the file first, so the page is there.
    QueryRows(file, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (page.size() != 1 || root.size() != 1)
        return false;
    const qint64 size = page[0].toLongLong();
    QFile damaged(file);
    if (!damaged.open(QIODevice::ReadWrite) || !damaged.seek((root[0].toLongLong() - 1) * size))
        return false;
    return damaged.write(QByteArray(static_cast<int>(size), '\xA5')) == size;
}
