#pragma once

#include "app/GpibInterface.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// Settings -> "GPIB Interface…": which bus the program opens at its next
// start (the "GpibDriver" setting, and "SimStation" for the simulated
// station). The bus is chosen once at start-up, so a saved choice is used
// from the next start; this session stays on the bus it runs on. "Test
// Connection" opens the chosen bus on a driver of its own, on a thread of
// its own, and lists its listeners with their identification.
class GpibInterfaceForm : public QDialog {
    Q_OBJECT
public:
    using Kind = GpibInterfaceChoice::Kind;

    // `choice`: what the window shows first (the stored settings);
    // `runningBus`: what this session runs on, in the program's words.
    GpibInterfaceForm(
        const GpibInterfaceChoice& choice, const QString& runningBus, QWidget* parent = nullptr);
    // Waits for a connection test still on its way out (it was told to stop).
    ~GpibInterfaceForm() override;

    // Whether a connection test may run now; it is refused while a test of
    // the scope runs. Unset: always.
    std::function<bool()> TestAllowed;
    // Asks for a file (title, current path, filter); empty when cancelled.
    // Unset: the standard open-file dialog.
    std::function<QString(const QString&, const QString&, const QString&)> ChooseFile;

    GpibInterfaceChoice Choice() const;
    void SetChoice(const GpibInterfaceChoice& choice);
    // After OK: the value saved.
    QString SavedValue() const { return Saved; }

    // OK: checks and saves; an invalid choice or a settings file that
    // cannot be written keeps the window open and says why.
    void accept() override;
    // Closing while a connection test runs stops it first, without waiting
    // in the window's thread.
    void done(int result) override;

    void StartTest();
    void CancelTest();
    bool Testing() const { return Running; }

    QAbstractButton* Option(Kind kind) const;
    QLineEdit* StationFileEdit() const { return StationFile; }
    QSpinBox* BoardBox(Kind kind) const { return kind == Kind::Ni ? NiBoard : LinuxBoard; }
    QLineEdit* PrologixHostEdit() const { return PrologixHost; }
    QLineEdit* PrologixPortEdit() const { return PrologixPort; }
    QLineEdit* SerialDeviceEdit() const { return SerialDevice; }
    QLineEdit* GatewayHostEdit() const { return GatewayHost; }
    QLineEdit* GatewayInterfaceEdit() const { return GatewayInterface; }
    QLineEdit* GatewayPortEdit() const { return GatewayPort; }
    QLineEdit* LibraryEdit() const { return Library; }
    // The override by the environment variable, hidden when it is not set.
    QLabel* OverrideLabel() const { return Override; }
    // The value the choice saves, or what is wrong with it.
    QLabel* ValueLabel() const { return Value; }
    QLabel* TestStatusLabel() const { return TestStatus; }
    QTreeWidget* ListenerList() const { return Listeners; }
    QPushButton* TestButton() const { return TestConnectionButton; }
    QPushButton* CancelTestButton() const { return StopButton; }

signals:
    // A connection test ended and its outcome is shown.
    void TestEnded();

private:
    void Build(const QString& runningBus);
    void UpdateFields();
    void ShowReport(const ConnectionReport& report);
    void Browse(QLineEdit* edit, const QString& title, const QString& filter);

    QButtonGroup* Options = nullptr;
    std::map<Kind, QWidget*> Fields;
    QLineEdit* StationFile = nullptr;
    QSpinBox* LinuxBoard = nullptr;
    QSpinBox* NiBoard = nullptr;
    QLineEdit* PrologixHost = nullptr;
    QLineEdit* PrologixPort = nullptr;
    QLineEdit* SerialDevice = nullptr;
    QLineEdit* GatewayHost = nullptr;
    QLineEdit* GatewayInterface = nullptr;
    QLineEdit* GatewayPort = nullptr;
    QLineEdit* Library = nullptr;
    QLabel* Override = nullptr;
    QLabel* Value = nullptr;
    QLabel* TestStatus = nullptr;
    QTreeWidget* Listeners = nullptr;
    QPushButton* TestConnectionButton = nullptr;
    QPushButton* StopButton = nullptr;
    QString Saved;

    std::thread Worker;
    std::atomic<bool> StopRequested { false };
    bool Running = false;
    // The dialog's result waiting for the test to end; -1: none.
    int PendingResult = -1;
};
