#pragma once

#include <QString>
#include <QStringList>

struct Context;
struct ProgramState;

// The two windows of the log menu. The program shows real windows
// (CreateLogFileForm, OpenLogFileForm); tests and the headless runner fill
// them from a script. Both are modal and may be asked for from the worker
// thread.
class LogDialogs {
public:
    virtual ~LogDialogs() = default;

    // "Create a Logfile". OK leaves ScopeSerial, LogFileName (with a leading
    // "+" when an ID was entered), OperatorName and LogComments in the state;
    // Cancel clears them.
    virtual void ShowCreateLogFileForm(Context& ctx) = 0;

    // "Open Log File" over the .log files of `folder`. True with
    // LogFileName set to the chosen base name; false when cancelled.
    virtual bool ShowOpenLogFileForm(Context& ctx, const QString& folder) = 0;
};

// What the creation window does with the operator's input, free of any
// widget: the window shows this model, the scripted dialogs drive it.
class CreateLogFileModel {
public:
    enum class Field { Serial, FileName, Operator, Comments, Ok, Cancel };

    static constexpr int MaxFileNameLength = 18;
    static constexpr int SerialWidthNarrow = 800; // twips
    static constexpr int SerialWidthWide = 1935; // twips, for an ID

    // The field texts after an edit by the operator. A serial number is
    // turned into capital letters (an ID is kept as typed) and copied to
    // the file name.
    void EditSerial(const QString& text);
    void EditFileName(const QString& text);
    void EditOperator(const QString& text) { OperatorText = text; }
    void EditComments(const QString& text) { CommentsText = text; }
    // "ID instead of S/N": the label and width change, the field is emptied
    // and gets the focus.
    void SetUseId(bool useId);

    // Enter in the focused field: the next field, and in the comments OK
    // (when enabled) or the Cancel button. True when it pressed OK.
    bool Enter(Context& ctx);
    // OK: an illegal file name is reported ("Filename Error") and the
    // window stays; otherwise the entries go to the state. True when the
    // window closes.
    bool PressOk(Context& ctx);
    // Cancel (and the window's close box): the entries are cleared.
    static void PressCancel(ProgramState& state);

    QString Serial() const { return SerialText; }
    QString FileName() const { return FileNameText; }
    QString OperatorName() const { return OperatorText; }
    QString Comments() const { return CommentsText; }
    bool UseId() const { return Id; }
    QString SerialLabel() const;
    int SerialWidth() const { return Id ? SerialWidthWide : SerialWidthNarrow; }
    bool OkEnabled() const { return !FileNameText.isEmpty(); }
    Field Focus() const { return FocusField; }
    void SetFocus(Field field) { FocusField = field; }

    // The message for a file name that can't be used, or empty: a full stop
    // (an extension) or one of \ / : * ? " < > |.
    static QString FileNameProblem(const QString& name);

private:
    QString SerialText;
    QString FileNameText;
    QString OperatorText;
    QString CommentsText;
    bool Id = false;
    Field FocusField = Field::Serial;
};

// The .log files of a folder, by name, for the open window.
QStringList LogFilesIn(const QString& folder);
// The base name of a chosen .log file (its last four characters removed).
QString LogBaseName(const QString& fileName);
