#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

class PrintTarget;

// A certificate-style report of one run: who, what, with which standards,
// each test's outcome, every result line as the display shows it, the
// decision rule and the overall verdict. Drawn on a PrintTarget, so the same
// pages go to paper or to a PDF file.

struct ReportStandard {
    QString Model;
    QString Serial;
    QDate Due;
    QString Certificate;
    bool Overdue = false;
};

struct ReportTest {
    enum class Outcome { Pass, Fail, NotApplicable, NotRun };
    QString Name;
    Outcome Result = Outcome::NotRun;
};

struct CalibrationReportData {
    QString Model; // "TDS 754D"
    QString Serial;
    QString Firmware;
    QDateTime When; // local time of the run
    QString Station;
    QString Operator;
    QString Comment;
    std::vector<ReportStandard> Standards;
    // Instruments of the station the register does not know.
    QStringList Unregistered;
    QString SelfCal; // "passed", "failed", "not performed", "not run"
    std::vector<ReportTest> Tests;
    QStringList ResultLines; // the display's lines
};

// "PASS", "FAIL", "not applicable to this model", "not run".
QString ReportOutcomeText(ReportTest::Outcome outcome);

// FAIL when a test failed; PASS when every test that applies passed;
// otherwise INCOMPLETE (a test that applies was not run).
QString OverallVerdict(const CalibrationReportData& data);

// The one sentence of the decision rule printed on every report.
QString DecisionRuleText();

// The PDF's title: "Calibration Report TDS 754D B0RPT1".
QString CalibrationReportTitle(const CalibrationReportData& data);

// The report file's name: "<model> <serial> <date>.pdf", with characters a
// file name cannot hold replaced.
QString CalibrationReportFileName(const QString& model, const QString& serial, const QDate& date);

// The report's text, line by line as printed (headings included); what a
// PDF text extraction finds.
QStringList CalibrationReportLines(const CalibrationReportData& data);

// Prints the report, with "Page n of m" on every page.
void PrintCalibrationReport(PrintTarget& target, const CalibrationReportData& data);
