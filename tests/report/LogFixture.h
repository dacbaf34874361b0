#pragma once

#include "app/HeadlessView.h"
#include "app/TestProtocol.h"
#include "core/Context.h"
#include "report/LogFiles.h"
#include "report/ScriptedLogDialogs.h"
#include "support/QStringPrinter.h"
#include "support/TestContext.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>

// The protocol with the log routines and stand-in tests, over a fresh
// application-data folder for a TDS 754D. Stand-in test n prints a title,
// a header and one line, then ends with Outcome[n] (0 when not given), or
// is aborted by the operator when Aborted[n] is set.
struct LogFixture {
    LogFixture()
        : Ctx(T.Ctx)
    {
        ProgramState& state = Ctx.State;
        state.AppDataFolder = Dir.filePath(QStringLiteral("Veriscope"));
        state.LogFolderName = QStringLiteral("LOG754D");
        state.ScopeName = QStringLiteral("TDS 754D");
        state.ScopeModel = QStringLiteral("754D");
        state.AutoMode = -1;
        TestProtocol::NameTests(state);
        Ctx.LogForms = &Forms;

        ProtocolRoutines routines;
        routines.CreateLogFile = CreateLogFile;
        routines.WriteLogLine = WriteLogLine;
        routines.WriteResultFile = WriteResultFile;
        TestRegistry tests;
        for (int n = 1; n <= 11; ++n) {
            tests.Register(n, [this, n](Context& ctx) {
                ctx.State.CurrentTest = static_cast<int16_t>(n);
                ctx.Host->BeginTest(QString());
                ctx.Host->PrintFirst(
                    QString(), QStringLiteral("CHANNEL   VERTICAL SCALE   LIMIT   MEASURED   PASS/FAIL"));
                ctx.Host->PrintScreen(
                    QStringLiteral(" CH 1   5.00 mV/div   \u00B11.60 mV   215 \u00B5V   PASS"));
                if (Aborted[n])
                    ctx.State.AbortTest = true;
                ctx.Host->EndOfTest(n, static_cast<TestOutcome>(Outcome[n]));
            });
        }
        Protocol = std::make_unique<TestProtocol>(Ctx, View, std::move(tests), std::move(routines));
        Ctx.Host = Protocol.get();
    }

    QString Folder() const { return LogFolderPath(Ctx.State); }
    void MakeFolder() const { QDir().mkpath(Folder()); }
    QByteArray Read(const QString& fileName) const { return ReadAll(Folder() + QLatin1Char('/') + fileName); }
    bool Write(const QString& fileName, const QByteArray& bytes) const
    {
        MakeFolder();
        return WriteAll(Folder() + QLatin1Char('/') + fileName, bytes);
    }
    // Creates a log named `serial` through the menu command.
    void Create(const QString& serial)
    {
        ScriptedLogDialogs::Entries entries;
        entries.Serial = serial;
        Forms.QueueCreate(entries);
        CreateLogFile(Ctx);
    }

    TestContext T;
    Context& Ctx;
    QTemporaryDir Dir;
    ScriptedLogDialogs Forms;
    HeadlessView View;
    std::unique_ptr<TestProtocol> Protocol;
    std::map<int, int> Outcome;
    std::map<int, bool> Aborted;
};
