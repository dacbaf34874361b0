/*
 * Prints a document on a printer or into a PDF by running the same body of drawing calls against a
 * page surface. PaintedTarget translates positions in twips to the device and starts painting with
 * the first output. RunPrintJob asks for printer and copies, runs the body once per copy and then
 * restores the default printer. WritePdf collects its pages in memory and writes the file only
 * when they are complete. Once a surface has failed, its text and page calls do nothing, and the
 * failure comes out at End.
 */
#include "report/PrintJob.h"

#include "core/Context.h"
#include "core/DurableWrite.h"
#include "core/Operator.h"
#include "report/PrintText.h"
#include "ui/CommonDialogMapping.h"
#include "ui/DefaultPrinter.h"

#include <QBuffer>
#include <QColor>
#include <QCursor>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QThread>

namespace {

// A page surface behind QPainter. The painter starts with the first thing
// printed, so a document with nothing on it never reaches the printer.
class PaintedTarget : public PrintTarget {
public:
    explicit PaintedTarget(QPagedPaintDevice& device)
        : Device(device)
    {
    }

    void SetFont(const QString& family, double points) override
    {
        // The font is kept even when painting hasn't started, and Begin applies it then; setting a
        // font alone doesn't start the document.
        Font = QFont(family);
        Font.setStyleHint(QFont::TypeWriter);
        Font.setPointSizeF(points);
        if (Painter.isActive())
            Painter.setFont(Font);
    }

    void NewPage() override
    {
        // On an unstarted document this begins page one and then moves on, so the first page stays
        // blank.
        if (!Begin())
            return;
        if (!Device.newPage())
            Failed = true;
    }

    void Print(const QString& text, uint32_t rgb) override
    {
        if (!Begin())
            return;
        Painter.setPen(QColor::fromRgb(static_cast<QRgb>(rgb)));
        const QFontMetricsF metrics(Font, &Device);
        // A twip is 1/1440 inch: at 1200 dpi, 720 twips become 600 device units.
        const double perTwip = Device.logicalDpiX() / 1440.0;
        const double perTwipY = Device.logicalDpiY() / 1440.0;
        // Text is drawn from its baseline, so the ascent is added to make CurrentY the top of the
        // line.
        Painter.drawText(QPointF(CurrentX * perTwip, CurrentY * perTwipY + metrics.ascent()), text);
        // Only CurrentX moves, and in twips again, so the next text follows on the same line;
        // going to a new line is up to the body.
        CurrentX += metrics.horizontalAdvance(text) / perTwip;
    }

    void PrintPicture(double width, double height,
        const std::function<void(QPainter& painter, const QRectF& box)>& paint) override
    {
        if (!Begin())
            return;
        const double perTwip = Device.logicalDpiX() / 1440.0;
        const double perTwipY = Device.logicalDpiY() / 1440.0;
        const QRectF box(CurrentX * perTwip, CurrentY * perTwipY, width * perTwip, height * perTwipY);
        // Whatever pen, font or transform the picture sets is undone, so the text after it isn't
        // affected.
        Painter.save();
        paint(Painter, box);
        Painter.restore();
        CurrentY += height;
    }

    // A failed start counts as started too, so that WritePdf doesn't try a blank page on a device
    // that has refused.
    bool Started() const { return Painter.isActive() || Failed; }

    // Ends the document; false when the device refused it.
    bool End()
    {
        // The painter's end can fail as well, so success is known only after this call.
        if (Painter.isActive() && !Painter.end())
            Failed = true;
        return !Failed;
    }

    // Starts an empty document: one blank page.
    bool BeginBlank() { return Begin(); }

private:
    bool Begin()
    {
        // A failure is final: the device isn't tried again for the rest of the document.
        if (Failed)
            return false;
        if (Painter.isActive())
            return true;
        if (!Painter.begin(&Device)) {
            Failed = true;
            return false;
        }
        Painter.setFont(Font);
        return true;
    }

    QPagedPaintDevice& Device;
    QPainter Painter;
    QFont Font { QStringLiteral("Courier New"), 10 };
    bool Failed = false;
};

// The wait cursor, where there is a window system to show it on.
class WaitCursor {
public:
    // Override cursors belong to the GUI thread, and a job may run on another. With no application
    // object the cast gives null and the thread comparison is never reached.
    WaitCursor()
        : Shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance())
            && QThread::currentThread() == QCoreApplication::instance()->thread())
    {
        if (Shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (Shown)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time for a single override.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool Shown;
};

void PutBackDefault(Context& ctx, const QString& remembered)
{
    // Nothing is set when the default is unchanged. If there was no default before, it is cleared
    // again.
    if (DefaultPrinter() == remembered)
        return;
    if (remembered.isEmpty())
        ClearDefaultPrinter();
    else
        SetDefaultPrinter(ctx, remembered);
}

} // namespace

bool PrintCopy(const QString& printerName, const QString& documentName, const PrintBody& body)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    if (!printer.isValid())
        return false;
    // Positions count from the edge of the paper, not from the printer's margins.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    // Copies are made by RunPrintJob calling this again, so the printer must not multiply them.
    printer.setCopyCount(1);
    printer.setDocName(documentName);
    PaintedTarget target(printer);
    body(target);
    return target.End();
}

int RunPrintJob(Context& ctx, const QString& documentName, const PrintBody& body)
{
    // Read before the dialog, which is asked to make its choice the default printer.
    const QString remembered = DefaultPrinter();
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Printer;
    request.Flags
        = PrinterDialogFlag::HidePrintToFile | PrinterDialogFlag::ReturnDc | PrinterDialogFlag::NoSelection;
    request.Copies = 1;
    request.MakeDefaultPrinter = true;
    if (!ctx.Op || !ctx.Op->ShowDialog(request))
        return 0;

    WaitCursor wait;
    const QString printer = request.PrinterName.isEmpty() ? DefaultPrinter() : request.PrinterName;
    const int copies = request.Copies < 1 ? 1 : request.Copies;
    int sent = 0;
    for (int copy = 0; copy < copies; ++copy) {
        // The first failed copy ends the job: if the second of three fails, 1 is returned.
        if (!PrintCopy(printer, documentName, body))
            break;
        ++sent;
    }
    // The dialog's choice was for this job only, even when the job failed.
    PutBackDefault(ctx, remembered);
    return sent;
}

bool WritePdf(const QString& fileName, const QString& title, const PrintBody& body, QString* error)
{
    // The pages are made in memory and the file replaced whole: a full disk
    // leaves the PDF that was there, not a cut one.
    QBuffer pages;
    pages.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pages);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Veriscope"));
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        PaintedTarget target(writer);
        body(target);
        // A body that draws nothing still gives a PDF with one blank page, whereas PrintCopy sends
        // nothing to the printer.
        if (!target.Started())
            target.BeginBlank();
        // End comes first in the test, because the PDF in the buffer is complete only once
        // painting has ended.
        if (!target.End() || pages.data().isEmpty()) {
            if (error)
                *error = QStringLiteral("The pages could not be made.");
            return false;
        }
    }
    const QString why = ReplaceFileDurably(fileName, pages.data());
    // On success this leaves the caller's text empty, clearing an older message.
    if (error)
        *error = why;
    return why.isEmpty();
}
