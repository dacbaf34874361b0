#pragma once

#include "core/Context.h"
#include "report/ResultCsv.h"

#include <QStringList>
#include <memory>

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
    // The calibration history of this session; its connections live on the
    // worker thread.
    void OpenHistoryRecorder();
    void SendPendingResults();

    Context Ctx;
    std::unique_ptr<Station> Bench;
    std::unique_ptr<MainForm> Form;
    std::unique_ptr<GuiOperator> Op;
    std::unique_ptr<TestProtocol> Protocol;
    std::unique_ptr<WorkerThread> Worker;
    std::unique_ptr<HistoryRecorder> History;
};
