#include "report/PrintJob.h"
#include "report/DisplayPrintout.h"
#include "report/PrintText.h"
#include "support/FileSizeLimit.h"
#include "support/GuiApp.h"
#include "support/PrivatePrintServer.h"
#include "support/QStringPrinter.h"
#include "support/TestContext.h"
#include "tools/errorlog/ErrorLog.h"
#include "tools/parameters/TestParameters.h"
#include "ui/DefaultPrinter.h"

#include <QRegularExpression>
#include <cups/cups.h>
#include <map>

namespace {

// The printer dialog as the operator uses it: the chosen printer becomes the
// default, as the real dialog does with the make-default option.
class DialogOperator : public ScriptedOperator {
public:
    bool ShowDialog(DialogRequest& request) override
    {
        LastRequest = request;
        const bool confirmed = ScriptedOperator::ShowDialog(request);
        if (confirmed && request.MakeDefaultPrinter && !request.PrinterName.isEmpty())
            SetDefaultPrinter(request.PrinterName);
        return confirmed;
    }
    DialogRequest LastRequest;
};

struct PrintedDocument {
    int Job = 0;
    QString Printer;
    QStringList Pages; // the text of each page
    QString Boxes; // the word boxes, in points from the page's top left
};

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList PdfPages(const QString& file)
{
    QStringList pages
        = RunTool(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), file, QStringLiteral("-") })
              .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The top edge (points) of the first word box holding `word` on page
// `page` (1-based), or -1.
double WordTop(const QString& boxes, int page, const QString& word, double* left = nullptr)
{
    const QStringList pages = boxes.split(QStringLiteral("<page "));
    if (page >= pages.size())
        return -1;
    static const QRegularExpression box(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    auto it = box.globalMatch(pages[page]);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(3) == word) {
            if (left)
                *left = m.captured(1).toDouble();
            return m.captured(2).toDouble();
        }
    }
    return -1;
}

constexpr double PointsPerMm = 72.0 / 25.4;

class PrintJobTest : public PrivatePrintServer {
protected:
    void SetUp() override
    {
        PrivatePrintServer::SetUp();
        if (IsSkipped())
            return;
        EnsureGuiApplication();
        Seen = Spooled().size();
    }

    // Runs the job on the private print server's client, with `first` as
    // the user's default printer beforehand.
    int Print(const PrintBody& body, const QString& first = QStringLiteral("First"))
    {
        int sent = -1;
        OnPrivateClient([&] {
            SetDefaultPrinter(first);
            T.Ctx.Op = &Op;
            sent = RunPrintJob(T.Ctx, QStringLiteral("Veriscope"), body);
            DefaultAfter = DefaultPrinter();
        });
        return sent;
    }

    // The documents the server received since the test began, oldest first.
    std::vector<PrintedDocument> Documents(int expected)
    {
        std::map<int, QString> printers;
        OnPrivateClient([&] {
            QElapsedTimer timer;
            timer.start();
            for (;;) {
                cups_job_t* jobs = nullptr;
                const int count
                    = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_COMPLETED);
                printers.clear();
                for (int i = 0; i < count; ++i)
                    printers[jobs[i].id] = QString::fromUtf8(jobs[i].dest);
                cupsFreeJobs(count, jobs);
                if (static_cast<int>(printers.size()) >= Seen + expected || timer.elapsed() > 20000)
                    break;
                QThread::msleep(20);
            }
        });
        std::vector<PrintedDocument> documents;
        const QStringList files = Spooled();
        for (qsizetype i = Seen; i < files.size(); ++i) {
            PrintedDocument d;
            const QString path = Dir->filePath(QStringLiteral("spool/") + files[i]);
            d.Job = files[i].mid(1, 5).toInt();
            d.Printer = printers.count(d.Job) ? printers[d.Job] : QString();
            d.Pages = PdfPages(path);
            d.Boxes = RunTool(
                QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), path, QStringLiteral("-") });
            documents.push_back(d);
        }
        return documents;
    }

    QStringList Spooled() const
    {
        return QDir(Dir->filePath(QStringLiteral("spool")))
            .entryList({ QStringLiteral("d*-001") }, QDir::Files, QDir::Name);
    }

    TestContext T;
    DialogOperator Op;
    QString DefaultAfter;
    qsizetype Seen = 0;
};

QString DisplayOf(int lines)
{
    QString text;
    for (int i = 1; i <= lines; ++i)
        text += QStringLiteral("Line%1 CH 1  1 mV/div  PASS\r\n").arg(i);
    return text;
}

PrintBody DisplayBody(const QString& display)
{
    return [display](PrintTarget& target) { PrintDisplay(target, display); };
}

struct PageCase {
    const char* Name;
    QString Display;
    int Pages; // 0: nothing is printed at all
    // why this case matters
    const char* Why;
};

class DisplayPages : public PrintJobTest, public ::testing::WithParamInterface<PageCase> { };

TEST_P(DisplayPages, PrintsFortyEightLinesAPageWithTheFooter)
{
    const PageCase& c = GetParam();
    Op.AnswerDialog(QStringLiteral("First"), 1);
    Print(DisplayBody(c.Display));
    const auto documents = Documents(c.Pages == 0 ? 0 : 1);
    if (c.Pages == 0) {
        EXPECT_TRUE(documents.empty()) << c.Why;
        return;
    }
    ASSERT_EQ(documents.size(), 1u) << c.Why;
    const PrintedDocument& d = documents[0];
    EXPECT_EQ(d.Printer, "First");
    ASSERT_EQ(d.Pages.size(), c.Pages) << c.Why;
    const QStringList lines = DisplayLines(c.Display);
    for (int p = 1; p <= c.Pages; ++p) {
        const QString footer = PageFooter(p, c.Pages);
        EXPECT_TRUE(d.Pages[p - 1].contains(footer)) << footer.toStdString();
        // The first line of the page at 15 mm, 20 mm; the footer at 85 mm, 265 mm.
        const QString first = lines[(p - 1) * PrintLinesPerPage].section(QLatin1Char(' '), 0, 0);
        double left = 0;
        EXPECT_NEAR(WordTop(d.Boxes, p, first, &left), 20 * PointsPerMm, 1.0) << first.toStdString();
        EXPECT_NEAR(left, 15 * PointsPerMm, 1.0);
        EXPECT_NEAR(WordTop(d.Boxes, p, QStringLiteral("Page"), &left), 265 * PointsPerMm, 1.0);
        EXPECT_NEAR(left, 85 * PointsPerMm, 1.0);
    }
    // Every line, once, on its page.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int page = static_cast<int>(i / PrintLinesPerPage);
        EXPECT_TRUE(d.Pages[page].simplified().contains(lines[i].simplified())) << lines[i].toStdString();
    }
    if (lines.size() > 1) {
        // The 5 mm line spacing.
        const double second = WordTop(d.Boxes, 1, QStringLiteral("Line2"));
        EXPECT_NEAR(second, 25 * PointsPerMm, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Printout, DisplayPages,
    ::testing::Values(
        PageCase { "Empty", QString(), 0, "an empty display starts and ends a job with nothing on it" },
        PageCase {
            "OneLineWithoutLineEnd", QStringLiteral("Line1 only"), 1, "the last line needs no line end" },
        PageCase { "FortyEight", DisplayOf(48), 1, "a full page" },
        PageCase { "FortyNine", DisplayOf(49), 2, "the 49th line alone at the top of page 2" },
        PageCase { "NinetySeven", DisplayOf(97), 3, "Page 1 of 3" }),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.Name); });

TEST_F(PrintJobTest, CopiesAreSeparateDocuments)
{
    Op.AnswerDialog(QStringLiteral("First"), 3);
    EXPECT_EQ(Print(DisplayBody(DisplayOf(2))), 3);
    const auto documents = Documents(3);
    ASSERT_EQ(documents.size(), 3u);
    for (const PrintedDocument& d : documents) {
        ASSERT_EQ(d.Pages.size(), 1);
        EXPECT_TRUE(d.Pages[0].contains(QStringLiteral("Line2 CH 1")));
        EXPECT_TRUE(d.Pages[0].contains(QStringLiteral("Page 1 of 1")));
    }
    EXPECT_EQ(Op.LastRequest.Flags, 0x100104);
    EXPECT_TRUE(Op.LastRequest.MakeDefaultPrinter);
    EXPECT_EQ(Op.LastRequest.DialogKind, DialogRequest::Kind::Printer);
}

TEST_F(PrintJobTest, ChosenPrinterPrintsAndTheDefaultGoesBack)
{
    Op.AnswerDialog(QStringLiteral("Second"), 1);
    EXPECT_EQ(Print(DisplayBody(DisplayOf(1))), 1);
    const auto documents = Documents(1);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].Printer, "Second");
    EXPECT_EQ(DefaultAfter, "First");
    EXPECT_TRUE(T.Op.Messages().empty());
}

TEST_F(PrintJobTest, CancelInTheDialogPrintsNothingAndSaysNothing)
{
    // No dialog answer queued: the dialog is cancelled.
    EXPECT_EQ(Print(DisplayBody(DisplayOf(3))), 0);
    EXPECT_TRUE(Documents(0).empty());
    EXPECT_EQ(DefaultAfter, "First");
    EXPECT_TRUE(Op.Messages().empty());
}

TEST_F(PrintJobTest, ParameterListOfFortyNineLinesInTwoCopies)
{
    QStringList list;
    for (int i = 1; i <= 49; ++i)
        list << QStringLiteral("Row%1 TDS 754D").arg(i);
    Op.AnswerDialog(QStringLiteral("First"), 2);
    EXPECT_EQ(Print([&list](PrintTarget& target) { PrintParameterLines(target, list); }), 2);
    const auto documents = Documents(2);
    ASSERT_EQ(documents.size(), 2u);
    for (const PrintedDocument& d : documents) {
        ASSERT_EQ(d.Pages.size(), 2);
        EXPECT_EQ(d.Pages[1].trimmed(), "Row49 TDS 754D");
        EXPECT_NEAR(WordTop(d.Boxes, 2, QStringLiteral("Row49")), 20 * PointsPerMm, 1.0);
        EXPECT_FALSE(d.Pages[0].contains(QStringLiteral("Page")));
    }
}

TEST_F(PrintJobTest, ErrorLogInTwoCopiesHasItsHeaderOnTheFirstOnly)
{
    Op.AnswerDialog(QStringLiteral("First"), 2);
    EXPECT_EQ(
        Print(ErrorLogPrintout(QStringLiteral("Error Log from TDS 544A"), { "E100 fan", "E200 acq" })), 2);
    const auto documents = Documents(2);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_TRUE(documents[0].Pages.join(QString()).contains(QStringLiteral("Error Log from TDS 544A")));
    EXPECT_FALSE(documents[1].Pages.join(QString()).contains(QStringLiteral("Error Log")));
    for (const PrintedDocument& d : documents) {
        EXPECT_TRUE(d.Pages.join(QString()).contains(QStringLiteral("E200 acq")));
        EXPECT_EQ(d.Pages.size(), 1);
    }
    EXPECT_NEAR(WordTop(documents[0].Boxes, 1, QStringLiteral("E100")), 25 * PointsPerMm, 1.0);
    EXPECT_NEAR(WordTop(documents[1].Boxes, 1, QStringLiteral("E100")), 5 * PointsPerMm, 1.0);
}

TEST_F(PrintJobTest, PdfExportHasThePrintoutsPages)
{
    const QString display = DisplayOf(100);
    Op.AnswerDialog(QStringLiteral("First"), 1);
    Print(DisplayBody(display));
    const auto documents = Documents(1);
    ASSERT_EQ(documents.size(), 1u);
    const QString pdf = Dir->filePath(QStringLiteral("export.pdf"));
    ASSERT_TRUE(WritePdf(pdf, QStringLiteral("Veriscope"), DisplayBody(display)));
    const QStringList exported = PdfPages(pdf);
    ASSERT_EQ(exported.size(), 3);
    EXPECT_EQ(exported, documents[0].Pages);
    const QString boxes
        = RunTool(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), pdf, QStringLiteral("-") });
    for (int p = 1; p <= 3; ++p) {
        EXPECT_NEAR(WordTop(boxes, p, QStringLiteral("Page")),
            WordTop(documents[0].Boxes, p, QStringLiteral("Page")), 0.5);
    }
}

TEST(WritePdf, AFileThatCannotGrowKeepsTheEarlierPdfAndSaysWhy)
{
    EnsureGuiApplication();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("run.pdf"));
    const QString display = DisplayOf(100);
    ASSERT_TRUE(WritePdf(pdf, QStringLiteral("Veriscope"), DisplayBody(display)));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();
    ASSERT_GT(earlier.size(), 4096);

    struct Case {
        const char* Why;
        rlim_t Limit;
    };
    const Case cases[] = {
        { "not one byte fits", 0 },
        { "one page of the file fits", 4096 },
        { "one byte short", static_cast<rlim_t>(earlier.size() - 1) },
    };
    for (const Case& c : cases) {
        const auto told = InChildWithFileSizeLimit(c.Limit, [&] {
            QString why;
            const bool written = WritePdf(pdf, QStringLiteral("Veriscope"), DisplayBody(display), &why);
            return (written ? QByteArray("written: ") : QByteArray("failed: ")) + why.toUtf8();
        });
        ASSERT_TRUE(told) << c.Why;
        EXPECT_EQ(*told, QByteArray("failed: File too large")) << c.Why;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), earlier) << c.Why;
        file.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "run.pdf" }) << c.Why;
    }
}

} // namespace
