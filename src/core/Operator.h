#pragma once

#include <QString>
#include <QStringList>

class Clock;

// The one seam between the program's logic and the person at the bench.
// Every message, question and please-wait note goes through here; the program
// installs the windowed implementation, tests and the headless runner install
// a scripted one.

// Button codes returned by ShowMessage.
enum ButtonCode : int {
    ButtonOk = 1,
    ButtonCancel = 2,
    ButtonAbort = 3,
    ButtonRetry = 4,
    ButtonIgnore = 5,
    ButtonYes = 6,
    ButtonNo = 7,
};

// Style codes of ShowMessage: a button set, or-ed with a title marker
// (the numbering of the familiar message-box conventions, which callers and
// scripts compare against).
enum MessageStyle : int {
    StyleOk = 0,
    StyleOkCancel = 1,
    StyleAbortRetryIgnore = 2,
    StyleYesNoCancel = 3,
    StyleYesNo = 4,
    StyleRetryCancel = 5,
    StyleCritical = 16,
    StyleQuestion = 32,
    StyleExclamation = 48,
    StyleInformation = 64,
};

// What a file or printer dialog is asked to show, and what it gives back.
struct DialogRequest {
    enum class Kind { Open, Save, Printer };
    Kind DialogKind = Kind::Open;
    QString DialogTitle;
    QString InitDir;
    QString FileName; // preset in, chosen full path out
    QString Filter; // "description|pattern|description|pattern"
    int Flags = 0;
    int Copies = 1; // printer: in 1, out the chosen number
    bool MakeDefaultPrinter = false;
    QString PrinterName; // printer: the chosen printer
};

class Operator {
public:
    virtual ~Operator() = default;

    // Shows a message and returns the code of the button pressed.
    virtual int ShowMessage(const QString& text, int style, const QString& title) = 0;

    // Please-wait status note: "" removes it, a leading "+" appends a line.
    virtual void ShowInfo(const QString& text) = 0;

    // A last line under the status note that counts the time passed on
    // `clock` since `start` against the time the work is expected to take
    // (none when 0); it goes when the note is removed. `clock` outlives the
    // note. An operator nobody watches may leave it out.
    virtual void ShowInfoTimer(const Clock& clock, double start, double expectedSeconds)
    {
        (void)clock;
        (void)start;
        (void)expectedSeconds;
    }

    // File and printer dialogs. Returns false when the operator cancelled.
    virtual bool ShowDialog(DialogRequest& request) = 0;
};
