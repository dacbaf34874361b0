#pragma once

#include <QString>

class ManualConsole;

// The console's data-file transfers: a query's answer straight into a
// file ("&Once" or "Send Received Data to File" for every query), a file's
// content to the selected device, and "Show Data &File". It belongs to one
// ManualConsole and works on that console's controls, dialogs and bus.
class ConsoleDataFiles {
public:
    explicit ConsoleDataFiles(ManualConsole& console);

    // "&Once": the next query's answer goes to a file.
    bool SendOnce() const { return Once; }
    void ClickSendOnce();
    void ClickSendToFile();
    // A listed message was sent: "&Once" has served.
    void OnceServed();

    // Sends the query `message` and writes its answer to a file the
    // operator names; `typed` and `typedIndex` are the box's text and entry
    // when the send started.
    void AnswerToFile(const QString& message, const QString& typed, int typedIndex);
    void SendFileToDevice();
    void ShowDataFile();

private:
    ManualConsole& Console;
    bool Once = false;
};
