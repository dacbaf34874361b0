#pragma once

#include "report/LogDialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <mutex>
#include <optional>

// Log windows filled in from a script, for tests and the headless runner:
// each queued entry is typed into the creation window's model as an operator
// would, then OK is pressed. A file name the window refuses takes the next
// entry (the operator typing again); with nothing queued the window is
// cancelled.
class ScriptedLogDialogs : public LogDialogs {
public:
    struct Entries {
        bool UseId = false;
        QString Serial;
        std::optional<QString> FileName; // typed over the proposed name
        QString OperatorName;
        QString Comments;
        bool Cancel = false;
    };

    void QueueCreate(const Entries& entries);
    // The .log file to pick in the open window; empty for Cancel.
    void QueueOpen(const QString& fileName);

    void ShowCreateLogFileForm(Context& ctx) override;
    bool ShowOpenLogFileForm(Context& ctx, const QString& folder) override;

    // What the windows showed: the creation window's fields as they stood
    // when it closed, and the file lists of the open window.
    struct Shown {
        QString Serial;
        QString FileName;
        QString SerialLabel;
    };
    std::vector<Shown> CreateForms() const;
    std::vector<QStringList> OpenForms() const;

private:
    mutable std::mutex Mutex;
    std::deque<Entries> CreateQueue;
    std::deque<QString> OpenQueue;
    std::vector<Shown> CreateShown;
    std::vector<QStringList> OpenShown;
};
