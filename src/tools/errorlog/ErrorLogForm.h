#pragma once

#include "tools/errorlog/ErrorLog.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
struct Context;

// The scope error-log viewer: the log read at the first activation, with
// Refresh, Clear, Print and Copy to File. Opened modally from the main
// window; nothing of it is kept between openings.
class ErrorLogForm : public QDialog {
    Q_OBJECT
public:
    ErrorLogForm(Context& ctx, QWidget* mainWindow = nullptr);

    // Opens the viewer's about box; the program supplies it.
    std::function<void()> OnAbout;

    ErrorLogViewer& Viewer() { return Model; }
    QListWidget* List() const { return List1; }
    QLabel* StatusLabel() const { return Label1; }
    QPushButton* RefreshButton() const { return RefreshList; }
    QPushButton* ClearButton() const { return ClearErrorLog; }
    QPushButton* ExitButton() const { return Close; }
    // Menu items by name ("PrintErrorLog", "SendErrorLogToFile", "ClearErrorLog0", "E", "errAbout").
    QAction* MenuAction(const QString& name) const { return Actions.value(name); }

    // The first activation: the caption's connection and the first reading.
    void Activate();
    void Refresh();
    void Clear();
    void Print();
    void CopyToFile();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption);
    void Sync();

    Context& Ctx;
    ErrorLogViewer Model;
    bool ViewerActivated = false;
    QListWidget* List1 = nullptr;
    QPushButton* RefreshList = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* ClearErrorLog = nullptr;
    QPushButton* Close = nullptr;
    QHash<QString, QAction*> Actions;
};
