#pragma once

#include "app/SessionReport.h"
#include "core/Context.h"
#include "report/ResultCsv.h"

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <mutex>

class GuiOperator;
class HistoryRecorder;
class MainForm;
class Station;
class TestProtocol;
class WorkerThread;

// The windowed program: builds the station, the window, the operator and
// the protocol, wires the menus to the worker thread and runs the start-up.
class Program {
public:
    Program();
    ~Program();

    // Runs the program with its command line (only "?" means anything) and
    // returns the process exit code.
    int Run(const QStringList& arguments);

    MainForm* Window() const { return Form.get(); }

private:
    void WireMenus();
    void Post(std::function<void()> job);
    void Finish();
    // The Bustalk console, modal over the main window.
    void OpenConsole();
    void PrintDisplay();
    void ExportDisplayPdf();
    void OpenParameters();
    void OpenErrorLog();
    // The calibration history, modal over the main window.
    void OpenHistory();
    // The scope and run the results belong to, for an export.
    ResultIdentity ResultsIdentity() const;
    // The session on its station, and the calibration history of its tests
    // (whose connections live on the worker thread).
    void OpenSession();
    void SendPendingResults();
    // Who runs the tests and why: asked before the first test of the
    // program start. False when the operator cancelled (no test then).
    bool AskOperator();
    // Worker thread: checks the station's instruments against the standards
    // register; `tell` shows the warnings and notes (at start-up), otherwise
    // the check is silent (after the register was edited).
    void ReviewStationStandards(bool tell);
    // Worker thread: false, with the operator told why, when an overdue
    // standard refuses every run (setting "RefuseOverdueStandards").
    bool RunAllowed();
    // Utilities -> "Station Standards…", modal over the main window.
    void OpenStandards();
    // Settings -> "GPIB Interface…", modal over the main window.
    void OpenGpibInterface();
    // File -> "Calibration Report…": the session's report as a PDF file.
    void WriteCalibrationReport();

    Context Ctx;
    std::unique_ptr<Station> Bench;
    std::unique_ptr<MainForm> Form;
    std::unique_ptr<GuiOperator> Op;
    std::unique_ptr<TestProtocol> Protocol;
    std::unique_ptr<WorkerThread> Worker;
    std::unique_ptr<HistoryRecorder> History;

    bool OperatorAsked = false;
    QString OperatorName;
    QString OperatorComment;
    QDateTime SessionStarted;
    // Written on the worker thread, read by the window's report.
    std::mutex SessionMutex;
    StandardsCheck Standards;
    bool StandardsRefused = false;
    TestApplicability Applicable {};
};
