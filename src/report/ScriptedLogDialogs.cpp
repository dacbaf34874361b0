/*
 * Stands in for the operator at the log windows: the queue functions store entries, and the Show
 * functions take them from the front and record what each window held. Mutex guards the queues and
 * the records, so another thread may queue or read meanwhile. It is held only for those accesses,
 * not while the form works on the context.
 */
#include "report/ScriptedLogDialogs.h"

#include "core/Context.h"

void ScriptedLogDialogs::QueueCreate(const Entries& entries)
{
    std::lock_guard lock(Mutex);
    CreateQueue.push_back(entries);
}

void ScriptedLogDialogs::QueueOpen(const QString& fileName)
{
    std::lock_guard lock(Mutex);
    OpenQueue.push_back(fileName);
}

void ScriptedLogDialogs::ShowCreateLogFileForm(Context& ctx)
{
    CreateLogFileModel form;
    for (;;) {
        Entries entries;
        {
            std::lock_guard lock(Mutex);
            if (CreateQueue.empty()) {
                // An empty queue counts as Cancel, which also ends the loop after a refused last
                // entry.
                entries.Cancel = true;
            } else {
                entries = CreateQueue.front();
                CreateQueue.pop_front();
            }
        }
        if (entries.Cancel) {
            CreateLogFileModel::PressCancel(ctx.State);
            break;
        }
        if (entries.UseId != form.UseId())
            form.SetUseId(entries.UseId);
        form.EditSerial(entries.Serial);
        // Entered after the serial, so that it goes over the name proposed by then.
        if (entries.FileName)
            form.EditFileName(*entries.FileName);
        form.EditOperator(entries.OperatorName);
        form.EditComments(entries.Comments);
        form.SetFocus(CreateLogFileModel::Field::Comments);
        // After a refusal the same form stays, with its fields, for the next entry.
        if (form.Enter(ctx))
            break;
    }
    std::lock_guard lock(Mutex);
    CreateShown.push_back({ form.Serial(), form.FileName(), form.SerialLabel() });
}

bool ScriptedLogDialogs::ShowOpenLogFileForm(Context& ctx, const QString& folder)
{
    const QStringList files = LogFilesIn(folder);
    QString chosen;
    {
        std::lock_guard lock(Mutex);
        // Recorded before the choice, so a cancelled window is listed too.
        OpenShown.push_back(files);
        if (!OpenQueue.empty()) {
            chosen = OpenQueue.front();
            OpenQueue.pop_front();
        }
    }
    // Only a file the list shows can be picked.
    if (chosen.isEmpty() || !files.contains(chosen))
        return false;
    ctx.State.LogFileName = LogBaseName(chosen);
    return true;
}

std::vector<ScriptedLogDialogs::Shown> ScriptedLogDialogs::CreateForms() const
{
    // The copy is made under the lock, so the caller can read it freely.
    std::lock_guard lock(Mutex);
    return CreateShown;
}

std::vector<QStringList> ScriptedLogDialogs::OpenForms() const
{
    std::lock_guard lock(Mutex);
    return OpenShown;
}
