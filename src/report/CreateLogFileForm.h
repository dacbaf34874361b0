#pragma once

#include "report/LogDialogs.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
struct Context;

// "Create a Logfile": serial number (or ID), log file name, operator and
// comments. The entries go to the program state when OK is accepted; Cancel
// and the window's close box clear them.
class CreateLogFileForm : public QDialog {
    Q_OBJECT
public:
    CreateLogFileForm(Context& ctx, QWidget* parent = nullptr);

    QLineEdit* SerialField() const { return TextSn; }
    QLineEdit* FileNameField() const { return TextLogFileName; }
    QLineEdit* OperatorField() const { return TextOperatorName; }
    QLineEdit* CommentsField() const { return TextComments; }
    QCheckBox* IdCheck() const { return CheckId; }
    QPushButton* OkButton() const { return ButtonOk; }
    QPushButton* CancelButton() const { return ButtonCancel; }
    QLabel* SerialLabel() const { return LabelSn; }
    const CreateLogFileModel& Model() const { return Form; }

public slots:
    void reject() override;

private:
    void ShowModel();
    void EnterIn(CreateLogFileModel::Field field);
    QWidget* WidgetFor(CreateLogFileModel::Field field) const;

    Context& Ctx;
    CreateLogFileModel Form;
    QLabel* LabelSn = nullptr;
    QLineEdit* TextSn = nullptr;
    QLineEdit* TextLogFileName = nullptr;
    QLineEdit* TextOperatorName = nullptr;
    QLineEdit* TextComments = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QCheckBox* CheckId = nullptr;
};

// The log windows of the program, shown over the main window. They may be
// asked for from the worker thread: the window is then shown on the GUI
// thread and the worker waits for it. Create it on the GUI thread; it
// belongs to the main window.
class GuiLogDialogs : public QObject, public LogDialogs {
    Q_OBJECT
public:
    explicit GuiLogDialogs(QWidget* mainWindow = nullptr);

    void ShowCreateLogFileForm(Context& ctx) override;
    bool ShowOpenLogFileForm(Context& ctx, const QString& folder) override;

private:
    template <typename Work> void OnGuiThread(Work&& work);

    QPointer<QWidget> Main;
};
