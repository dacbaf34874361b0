/*
 * Shows a file or printer dialog modally for a DialogRequest. The request is first turned into a
 * plan, the Qt dialog is set up from that plan alone, and the results go back into the same
 * request. They are written only after acceptance, so a cancelled request keeps the values it came
 * with.
 */
#include "ui/CommonDialog.h"

#include "ui/CommonDialogMapping.h"
#include "ui/DefaultPrinter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {

bool ShowFileDialog(DialogRequest& request, QWidget* parent)
{
    const FileDialogPlan plan = PlanFileDialog(request);
    QFileDialog dialog(parent, plan.Title, plan.Directory);
    dialog.setAcceptMode(plan.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(plan.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !plan.ConfirmOverwrite);
    if (!plan.NameFilters.isEmpty())
        dialog.setNameFilters(plan.NameFilters);
    if (!plan.SelectFile.isEmpty())
        dialog.selectFile(plan.SelectFile);
    // A refused path brings the same dialog up again after the warning, so the operator goes on
    // from there. Only an acceptable path or a cancel leaves the loop; value(0) yields an empty
    // string when nothing is selected, which is refused too.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QString chosen = dialog.selectedFiles().value(0);
        if (ChosenFileAcceptable(plan, chosen)) {
            request.FileName = chosen;
            return true;
        }
        QMessageBox::warning(&dialog, plan.Title, QStringLiteral("The path does not exist:\n") + chosen);
    }
}

bool ShowPrinterDialog(DialogRequest& request, QWidget* parent)
{
    const PrinterDialogPlan plan = PlanPrinterDialog(request);
    // Declared before the dialog, which holds a pointer to it and must be destroyed first.
    QPrinter printer;
    const QString preset = plan.PrinterName.isEmpty() ? DefaultPrinter() : plan.PrinterName;
    if (!preset.isEmpty())
        printer.setPrinterName(preset);
    printer.setCopyCount(plan.Copies);
    QPrintDialog dialog(&printer, parent);
    if (!plan.Title.isEmpty())
        dialog.setWindowTitle(plan.Title);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, plan.OfferPrintToFile);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, plan.OfferSelection);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, plan.OfferPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.PrinterName = printer.printerName();
    // The request never gets a count below 1, matching the lower bound PlanPrinterDialog applies
    // on the way in.
    request.Copies = printer.copyCount() < 1 ? 1 : printer.copyCount();
    if (plan.MakeDefault && !request.PrinterName.isEmpty())
        SetDefaultPrinter(request.PrinterName);
    return true;
}

} // namespace

bool ShowCommonDialog(DialogRequest& request, QWidget* parent)
{
    if (request.DialogKind == DialogRequest::Kind::Printer)
        return ShowPrinterDialog(request, parent);
    return ShowFileDialog(request, parent);
}
