#pragma once

#include "core/Operator.h"

#include <QString>
#include <QStringList>

// How a file or printer dialog request maps onto the toolkit's dialogs. Pure,
// so the translation is tested without showing anything.

// File dialog flag bits the callers use.
namespace FileDialogFlag {
inline constexpr int ReadOnly = 0x1;
inline constexpr int OverwritePrompt = 0x2;
inline constexpr int HideReadOnly = 0x4;
inline constexpr int NoChangeDir = 0x8;
inline constexpr int PathMustExist = 0x800;
inline constexpr int FileMustExist = 0x1000;
} // namespace FileDialogFlag

// Printer dialog flag bits the callers use.
namespace PrinterDialogFlag {
inline constexpr int Selection = 0x1;
inline constexpr int PageNums = 0x2;
inline constexpr int NoSelection = 0x4;
inline constexpr int NoPageNums = 0x8;
inline constexpr int PrintToFile = 0x20;
inline constexpr int ReturnDc = 0x100;
inline constexpr int DisablePrintToFile = 0x80000;
inline constexpr int HidePrintToFile = 0x100000;
} // namespace PrinterDialogFlag

// The file an export goes to, asked through `op` as every save dialog of the
// program asks it: `suggested` preset (a name or a path), `filter` as
// DialogRequest's, replacing a file confirmed, read-only files hidden, the
// folder required to exist; `folder` and `moreFlags` where a dialog wants
// them. Empty when the operator cancelled or nobody can be asked.
QString AskSaveFile(Operator* op, const QString& title, const QString& suggested, const QString& filter,
    const QString& folder = QString(), int moreFlags = 0);

// Tells the operator that `path` could not be written, and why.
void ShowFileError(Operator& op, const QString& path, const QString& why);

// "description|pattern|description|pattern" as the toolkit's name filters,
// one "description (patterns)" each. A trailing "(*...)" in the description
// is replaced by the real patterns; ";" between patterns becomes a blank and
// "*.*" becomes "*" (a file without a dot is a file too). An unpaired last
// description is dropped.
QStringList QtNameFilters(const QString& filter);

struct FileDialogPlan {
    bool Save = false;
    QString Title;
    QString Directory; // the folder shown first
    QString SelectFile; // the preset name, "" for none
    QStringList NameFilters;
    bool ConfirmOverwrite = false;
    bool FileMustExist = false;
    bool PathMustExist = false;
};
FileDialogPlan PlanFileDialog(const DialogRequest& request);

// Whether a chosen path satisfies the plan's existence rules.
bool ChosenFileAcceptable(const FileDialogPlan& plan, const QString& path);

struct PrinterDialogPlan {
    QString Title;
    QString PrinterName; // preselected, "" for the default printer
    int Copies = 1;
    bool OfferPrintToFile = true;
    bool OfferSelection = true;
    bool OfferPageRange = true;
    bool MakeDefault = false;
};
PrinterDialogPlan PlanPrinterDialog(const DialogRequest& request);
