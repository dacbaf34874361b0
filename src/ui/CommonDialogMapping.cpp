/*
 * Translates dialog requests into plain plan structs and checks chosen paths against them, without
 * creating a widget. The file plan combines the request's flags with its dialog kind, so the same
 * bit can act differently for open and save. AskSaveFile works from the other end: it builds a
 * save request, hands it to the operator and returns the name left in it.
 */
#include "ui/CommonDialogMapping.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Blank and repeated patterns are dropped: "*.txt; *.*;*.txt" becomes "*.txt *". With no pattern
// left the result is "*", so a filter never hides every file.
QString QtPatterns(const QString& pattern)
{
    QStringList out;
    for (QString p : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p == QLatin1String("*.*"))
            p = QStringLiteral("*");
        if (!p.isEmpty() && !out.contains(p))
            out << p;
    }
    return out.isEmpty() ? QStringLiteral("*") : out.join(QLatin1Char(' '));
}

} // namespace

QStringList QtNameFilters(const QString& filter)
{
    // A trailing "(...)" holding patterns; "(old)" and the like stay.
    static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^()]*\\*[^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps over description and pattern pairs. "Text|*.txt|All" has three parts, so i = 0 is
    // taken and i = 2 fails the test.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        // Without this, "Text (*.txt)" with "*.txt;*.log" would show two groups; now it gives
        // "Text (*.txt *.log)".
        description.remove(trailingGroup);
        description = description.trimmed();
        const QString patterns = QtPatterns(parts[i + 1]);
        filters << (description.isEmpty() ? QString() : description + QLatin1Char(' ')) + QLatin1Char('(')
                + patterns + QLatin1Char(')');
    }
    return filters;
}

FileDialogPlan PlanFileDialog(const DialogRequest& request)
{
    FileDialogPlan plan;
    plan.Save = request.DialogKind == DialogRequest::Kind::Save;
    plan.Title = request.DialogTitle;
    plan.Directory = request.InitDir;
    plan.SelectFile = request.FileName;
    // A preset name with its own folder wins over the initial folder.
    const QFileInfo preset(request.FileName);
    // "/data/out.txt" opens "/data" with "out.txt" preset, whatever InitDir says. A bare "out.txt"
    // keeps InitDir.
    if (!request.FileName.isEmpty() && request.FileName.contains(QLatin1Char('/'))) {
        plan.Directory = preset.path();
        plan.SelectFile = preset.fileName();
    }
    plan.NameFilters = QtNameFilters(request.Filter);
    plan.ConfirmOverwrite = plan.Save && (request.Flags & FileDialogFlag::OverwritePrompt);
    plan.FileMustExist = !plan.Save && (request.Flags & FileDialogFlag::FileMustExist);
    // FileMustExist implies an existing folder as well. For a save dialog that is its only effect,
    // since plan.FileMustExist stays false there.
    plan.PathMustExist
        = (request.Flags & (FileDialogFlag::PathMustExist | FileDialogFlag::FileMustExist)) != 0;
    return plan;
}

bool ChosenFileAcceptable(const FileDialogPlan& plan, const QString& path)
{
    if (path.isEmpty())
        return false;
    // isFile() is false for a folder too, so an existing directory does not pass as a file. The
    // folder rule looks only at the parent of the path.
    const QFileInfo info(path);
    if (plan.FileMustExist && !info.isFile())
        return false;
    if (plan.PathMustExist && !info.absoluteDir().exists())
        return false;
    return true;
}

PrinterDialogPlan PlanPrinterDialog(const DialogRequest& request)
{
    PrinterDialogPlan plan;
    plan.Title = request.DialogTitle;
    plan.PrinterName = request.PrinterName;
    plan.Copies = request.Copies < 1 ? 1 : request.Copies;
    const int flags = request.Flags;
    plan.OfferPrintToFile
        = !(flags & (PrinterDialogFlag::HidePrintToFile | PrinterDialogFlag::DisablePrintToFile));
    plan.OfferSelection = !(flags & PrinterDialogFlag::NoSelection);
    plan.OfferPageRange = !(flags & PrinterDialogFlag::NoPageNums);
    plan.MakeDefault = request.MakeDefaultPrinter;
    return plan;
}

QString AskSaveFile(Operator* op, const QString& title, const QString& suggested, const QString& filter,
    const QString& folder, int moreFlags)
{
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Save;
    request.DialogTitle = title;
    request.InitDir = folder;
    request.FileName = suggested;
    request.Filter = filter;
    request.Flags = FileDialogFlag::OverwritePrompt | FileDialogFlag::HideReadOnly
        | FileDialogFlag::PathMustExist | moreFlags;
    // A null operator counts as a cancel; the suggested name is never returned unconfirmed.
    if (!op || !op->ShowDialog(request))
        return QString();
    return request.FileName;
}

void ShowFileError(Operator& op, const QString& path, const QString& why)
{
    op.ShowMessage(QStringLiteral("Can't write the file ") + path + QStringLiteral("\n") + why, StyleCritical,
        QStringLiteral("File Error"));
}
