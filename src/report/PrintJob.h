#pragma once

#include <QString>
#include <functional>

struct Context;
class PrintTarget;
class QPagedPaintDevice;

// Prints one copy of a document on the target it is given.
using PrintBody = std::function<void(PrintTarget& target)>;

// The print job every printout runs: the printer dialog (copies, the
// chosen printer made the default), each copy as a document of its own on
// the chosen printer, and the default printer put back afterwards. A cancel
// in the dialog ends the job quietly, as does a printer error. Returns the
// number of documents sent.
int RunPrintJob(Context& ctx, const QString& documentName, const PrintBody& body);

// Prints one copy on the named printer ("" for the default printer). False
// when the printer could not take the document.
bool PrintCopy(const QString& printerName, const QString& documentName, const PrintBody& body);

// Writes the same pages as the printout to a PDF file (A4). An empty
// document gives one blank page. The file is replaced whole or not at all,
// and only a regular file is replaced. False when the file cannot be
// written, with the reason in `error`.
bool WritePdf(const QString& fileName, const QString& title, const PrintBody& body, QString* error = nullptr);
