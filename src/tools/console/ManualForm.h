#pragma once

#include "tools/console/ManualConsole.h"

#include <QDialog>
#include <QHash>
#include <array>
#include <functional>
#include <memory>

class ConsoleRunner;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class SyntaxCheckForm;
struct Context;

// The Bustalk console window, opened modally from the main window. It shows
// the state of a ManualConsole and feeds it the operator's actions; bus
// work runs on the console's own worker, so the window keeps answering
// while a device is waited for.
class ManualForm : public QDialog {
    Q_OBJECT
public:
    // `runner` null: the console's own worker thread. `settings` null: the
    // per-user store of application "Bustalk". `dataRoot` empty: the user's
    // application-data folder.
    ManualForm(Context& ctx, QWidget* parent = nullptr, ConsoleRunner* runner = nullptr,
        ConsoleSettingsStore* settings = nullptr, const QString& dataRoot = QString());
    ~ManualForm() override;

    ManualConsole& Console() { return *Model; }

    // "A&bout": the console's about box (the program supplies it).
    std::function<void()> OnAbout;
    // The bus work ended the program; the window has been closed.
    std::function<void()> OnProgramEnded;
    // The syntax-check dialog is up (modal); tests answer it here.
    std::function<void(SyntaxCheckForm& dialog)> OnSyntaxCheckShown;

    // "Syntax &Check" and a double click on an address button.
    void OpenSyntaxCheck();

    // Controls by name, for the program and the tests.
    QPushButton* AddressButton(int index) const { return Addresses[index]; }
    QPushButton* Button(const QString& name) const { return Buttons.value(name); }
    QCheckBox* Option(ConsoleOption option) const;
    QComboBox* Outgoing() const { return SendMessageList; }
    QPlainTextEdit* Received() const { return ReceivedMessages; }
    QLabel* ByteCount() const { return ReceivedCharacters; }
    QLabel* WaitingNote() const { return Waiting; }
    QAction* MenuAction(const QString& name) const { return Actions.value(name); }

    // Escape closes like the close box, through the closing question.
    void reject() override { close(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFrames();
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const char* name, const char* caption);
    void Sync();
    void SyncOutgoing();
    void ApplyFocus();
    void FinishPendingClose();

    Context& Ctx;
    std::unique_ptr<ConsoleRunner> OwnRunner;
    std::unique_ptr<ConsoleSettingsStore> OwnSettings;
    std::unique_ptr<ManualConsole> Model;

    QWidget* Client = nullptr;
    std::array<QPushButton*, ManualConsole::AddressButtonCount> Addresses {};
    QHash<QString, QPushButton*> Buttons;
    QHash<QString, QCheckBox*> Boxes;
    QHash<QString, QAction*> Actions;
    QComboBox* SendMessageList = nullptr;
    QPlainTextEdit* ReceivedMessages = nullptr;
    QLabel* ReceivedCharacters = nullptr;
    QLabel* SyntaxErrorMessage = nullptr;
    QLabel* OutGoingFile = nullptr;
    QLabel* Waiting = nullptr;
    QTimer* BlinkTimer = nullptr;
    int ShownRevision = -1;
    bool Syncing = false;
    // A key event the window sends itself (the upper-case one) passes as is.
    bool Retyping = false;
    bool Activated = false;
    bool CloseWhenIdle = false;
    bool Closing = false;
    bool CursorShown = false;
};
