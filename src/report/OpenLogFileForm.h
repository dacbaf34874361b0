#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;
class QWidget;
struct Context;

// "Open Log File": the .log files of the scope model's folder. Open File,
// enabled once a file is chosen (or a double-click), sets LogFileName to the
// chosen base name and accepts; Cancel and the close box reject.
class OpenLogFileForm : public QDialog {
    Q_OBJECT
public:
    OpenLogFileForm(Context& ctx, const QString& folder, QWidget* parent = nullptr);

    QListWidget* FileList() const { return LogFileList; }
    QPushButton* OpenButton() const { return OpenFileButton; }
    QPushButton* CancelButton() const { return Cancel; }

private:
    void OpenChosen();

    Context& Ctx;
    QListWidget* LogFileList = nullptr;
    QPushButton* OpenFileButton = nullptr;
    QPushButton* Cancel = nullptr;
};
