#pragma once

#include "tools/parameters/TestParameters.h"

#include <QDialog>
#include <QHash>

class QAction;
class QListWidget;
class QPushButton;
struct Context;

// The test parameter viewer: one list of fixed-pitch lines; each command of
// the Select menu appends a table, which can be printed, exported as PDF
// and cleared. Opened modally from the main window; the list is not kept.
class ParametersForm : public QDialog {
    Q_OBJECT
public:
    // Takes the main window's top, left and height; its width stays.
    ParametersForm(Context& ctx, QWidget* mainWindow = nullptr);

    ParameterViewer& Viewer() { return Model; }
    QListWidget* List() const { return List1; }
    QPushButton* ClearButton() const { return ClearList1; }
    // Menu items by name ("PrintParameters", "ClearList0", "ShowAll", ...).
    QAction* MenuAction(const QString& name) const { return Actions.value(name); }

private:
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption);
    void Show(ParameterTable table);
    void ShowAll();
    void Clear();
    void Print();
    void ExportPdf();
    void Sync();

    Context& Ctx;
    ParameterViewer Model;
    QListWidget* List1 = nullptr;
    QPushButton* ClearList1 = nullptr;
    QHash<QString, QAction*> Actions;
};
