#pragma once

#include "core/Operator.h"
#include "ui/InfoForm.h"

#include <QObject>
#include <QPointer>

class QWidget;

// The program's operator: the message box, the status window and the common
// dialogs, over the main window. It may be called from the worker thread
// that runs the tests: such a call is carried out on the GUI thread, and the
// worker waits for the operator's answer while the window stays responsive.
// Create it on the GUI thread.
class GuiOperator : public QObject, public Operator {
    Q_OBJECT
public:
    explicit GuiOperator(QWidget* mainWindow = nullptr);
    ~GuiOperator() override;

    void SetMainWindow(QWidget* mainWindow);

    int ShowMessage(const QString& text, int style, const QString& title) override;
    void ShowInfo(const QString& text) override;
    void ShowInfoTimer(const Clock& clock, double start, double expectedSeconds) override;
    bool ShowDialog(DialogRequest& request) override;

    // The status window while it is up (GUI thread only).
    InfoForm* Info() const { return Status.Form(); }

private:
    // Runs `work` on the GUI thread and returns when it is done.
    template <typename Work> void OnGuiThread(Work&& work);

    QPointer<QWidget> Main;
    InfoWindow Status;
};
