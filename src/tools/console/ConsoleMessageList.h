#pragma once

#include <QString>
#include <QStringList>

class ManualConsole;

// The console's outgoing message list: its entries ("<Help>" first), the
// list file they came from, whether they differ from the start-up file, and
// the "&Message Lists" menu with "X". It belongs to one ManualConsole and
// works on that console's outgoing box, controls and dialogs.
class ConsoleMessageList {
public:
    explicit ConsoleMessageList(ManualConsole& console);

    const QStringList& Entries() const { return List; }
    int Revision() const { return ListRevision; }
    const QString& File() const { return ListFile; }
    bool Changed() const { return ListWasChanged; }
    const QString& StartUpPath() const { return StartUpList; }

    // Window load: the start-up list at `path`, made from the default list
    // when there is none yet.
    void LoadStartUp(const QString& path);
    // A close request with the list changed: the operator saves it as the
    // start-up list, leaves it, or keeps the window open (false).
    bool ConfirmClose();
    // The index of a sent message that was typed: its entry, appended
    // unless one with that text ignoring case is there (`allowMultiple`:
    // always appended).
    int Record(const QString& message, bool allowMultiple);

    // The menu items and "X".
    void Sort();
    void Clear();
    void Save();
    void Reload();
    void RestoreDefault();
    void LoadAlternate();
    void SaveAlternate();
    void DeleteEntry();

private:
    bool Load(const QString& path);
    bool SaveDefault();
    bool Write(const QString& path);
    void NowDiffers();
    // What every menu item ends with: the focus back to the box.
    void Done();

    ManualConsole& Console;
    QStringList List;
    int ListRevision = 0;
    QString ListFile;
    bool ListWasChanged = false;
    QString StartUpList;
};
