#pragma once

#include "app/HeadlessView.h"
#include "app/Station.h"
#include "app/TestProtocol.h"
#include "core/Context.h"
#include "core/ScriptedOperator.h"
#include "report/ScriptedLogDialogs.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The default simulated station with another scope model, scope faults or
// fewer instruments, in a folder of its own (which also holds the
// application-data folder), and the program started on it headless with the
// standard tests and routines. The station's manual bench follows the
// prompts; in manual mode the auto-mode offer is declined.
struct ModelStation {
    struct Options {
        QString Model = QStringLiteral("754D");
        QJsonObject ScopeFaults;
        // Other keys of the scope section ("firmware", "acqBoardId", ...).
        QJsonObject ScopeSettings;
        bool Manual = false;
        // Devices of the default station to leave out, by name ("CAL").
        QStringList WithoutDevices;
        // Faults of the station's instruments: device name -> its "faults".
        QJsonObject DeviceFaults;
    };

    explicit ModelStation(const Options& options);
    ModelStation()
        : ModelStation(Options {})
    {
    }

    // Writes the station file (with the default station's other files) into
    // Dir and returns its path; empty with Error set on failure.
    QString WriteStationFile();
    // Loads the station and runs the start-up; false with Error set when the
    // station can't be loaded.
    bool StartUp();

    // The display split into its lines.
    QStringList DisplayLines() const;

    QTemporaryDir Dir;
    QString Error;
    std::unique_ptr<Station> Bench;
    ScriptedOperator Op;
    ScriptedLogDialogs LogForms;
    Context Ctx;
    HeadlessView View;
    std::unique_ptr<TestProtocol> Protocol;

private:
    Options Opts;
};
