#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

struct Context;
class PrintTarget;

// The scope error-log viewer's logic: reading the scope's internal error
// log, its status text, clearing it and writing it out.

// The viewer's version text for the main window's module-version list.
QString VerErr();

// The first double-quoted string of `answer` at or after `from`: true with
// the text between the quotes (possibly empty) and `next` just after the
// closing quote; false when there are not two more double quotes.
bool NextQuoted(const QString& answer, qsizetype from, QString* entry, qsizetype* next);

// Whether an entry ends the reading: it begins with "0" on a scope whose
// model number (three characters of the name from the fifth on) is above 309.
bool EndsErrorLog(const QString& entry, const QString& scopeName);

// "Error Log from TDS 544A, S/N ________________ / <date>".
QString ErrorLogHeader(const QString& scopeName, const QDate& date);

// The viewer's list and the enabling of its commands.
class ErrorLogViewer {
public:
    // The most entries one reading takes. No size of the scope's log is
    // given to the program; a thousand is far more than a list to print or
    // copy needs, and it keeps a scope that never answers the end of its log
    // from holding the viewer for more than about two minutes on the bus
    // (each query waits 0.1 s before its answer is read).
    static constexpr int MaxEntries = 1000;

    // How the last reading ended.
    enum class Reading {
        Complete, // the scope said where its log ends
        Unreadable, // a query got no answer: the list holds what came before
        Stopped, // MaxEntries were read and the scope had more
    };

    explicit ErrorLogViewer(Context& ctx)
        : Ctx(ctx)
    {
    }

    // First activation: picks the scope's address for the caption, then
    // reads the log as Refresh does.
    void Activate();
    // "   -   Connected to TDS 544A @ GPIB Addr: 1", appended to the caption.
    QString CaptionSuffix() const;
    // Headers off and the service password, then the log read afresh.
    void Refresh();
    // Reads the whole log into the list (emptied first) and sets the status.
    void ReadErrorLog();
    // Asks twice; on two Yes answers clears the log in the scope and reads
    // it again. False when the operator declined.
    bool Clear();

    const QStringList& Entries() const { return List; }
    QString StatusText() const { return Status; }
    Reading LastReading() const { return Outcome; }
    // Clear, Print and Copy to File.
    bool CommandsEnabled() const { return !List.isEmpty(); }

    // The text file: an empty line, the header, an empty line, one line per
    // entry, CR LF each, in 8-bit Latin-1 like the program's other files.
    QByteArray FileText(const QDate& date) const;
    // Asks for the file (the save dialog starts in the viewer's data folder,
    // made if missing) and writes it. False on a cancel or a failed write;
    // a failed write leaves any earlier file as it was and says so.
    bool CopyToFile(const QDate& date);
    // The folder the save dialog starts in: the application-data folder +
    // "/Errscope".
    static QString DataFolder();

private:
    Context& Ctx;
    QStringList List;
    QString Status;
    Reading Outcome = Reading::Complete;
};

// One printed copy of the log: Arial Narrow 10, the header 15 mm down (on
// the first copy only), the entries 10 mm below it in 5 mm steps, a new
// page when one is full.
void PrintErrorLog(PrintTarget& target, const QString& header, const QStringList& entries, bool withHeader);

// The body of a print job of the log: each call prints one copy, the first
// with the header and the later ones with the entries alone.
std::function<void(PrintTarget&)> ErrorLogPrintout(const QString& header, const QStringList& entries);
