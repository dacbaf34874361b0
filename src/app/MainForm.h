#pragma once

#include "app/MainView.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class Clock;
class QAction;
class QLabel;
class QProgressBar;
class QTimer;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QFrame;

// The program's main window: the result display, the status frame, the
// menus, the Exit Test button and the progress of a run below them. It only
// shows; the test protocol decides. Every MainView call may come from the
// worker thread and is carried out on the window's thread. Its default size
// is the layout's; it may grow, the display taking the room.
class MainForm : public QMainWindow, public MainView {
    Q_OBJECT
public:
    explicit MainForm(QWidget* parent = nullptr);
    ~MainForm() override;

    // What a click on a menu item or button does (by control name). The
    // window itself only toggles the status frame.
    void SetHandler(const QString& controlName, std::function<void()> handler);
    // Closing the window asks this instead of closing; the program closes
    // the window through AllowClose when it ends.
    std::function<void()> OnCloseRequest;
    void AllowClose();

    // Shows the splash for the given seconds and returns when it closed.
    std::function<void(int)> SplashHandler;

    // MainView
    void ShowCaption(const QString& caption) override;
    void ShowEnabled(const QString& controlName, bool enabled) override;
    void ShowDisplayLine(const QString& line, bool first) override;
    void ShowDisplayText(const QString& text) override;
    void ShowStatus(const QStringList& lines, int passCount, int failCount, int naCount) override;
    void ShowScopeLabel(const QString& text) override;
    void ShowLogFileLabel(const QString& text) override;
    void ShowBusyCursor(bool busy) override;
    void Intro(int seconds) override;
    void ShowStatusMarks(const std::vector<StatusMark>& marks) override;
    void ShowProgress(const SequenceProgress& progress) override;

    // The clock a run's progress is read from (the station's); none shows
    // the progress as it stood when its step began.
    void SetClock(const Clock* clock) { RunClock = clock; }
    // The progress line now (the window refreshes it every second).
    void RefreshProgress();
    QLabel* ProgressLabel() const { return ProgressBox; }
    QProgressBar* ProgressBar() const { return ProgressMeter; }
    // The one-line explanation of the marks in the status frame.
    QLabel* Legend() const { return LegendBox; }

    // The menu item (or the action of a menu) with the given name.
    QAction* MenuAction(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    QPlainTextEdit* Display() const { return DisplayBox; }
    QListWidget* StatusList() const { return StatusBox; }
    // Counters: 0 PASS, 1 FAIL, 2 N/A.
    QLabel* Counter(int index) const;
    QPushButton* Button(const QString& name) const;
    QFrame* TestFrame() const { return Frame; }
    QWidget* Client() const { return ClientArea; }

    // Show/Hide status (menu item and button).
    void ToggleStatus();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildProgress();
    // Places the controls for the client area's size.
    void LayOut();
    int StatusListTwips() const;
    void ApplyMarks();
    void BuildMenus();
    void ApplyStatusLayout();
    QAction* AddItem(QMenu* menu, QLatin1String name, const char* caption);
    QMenu* AddMenu(QWidget* parent, QLatin1String name, const char* caption);
    void Trigger(const QString& name);
    // Runs `work` on the window's thread: at once when called there,
    // otherwise queued behind earlier calls.
    void OnGui(std::function<void()> work);

    QWidget* ClientArea = nullptr;
    QPlainTextEdit* DisplayBox = nullptr;
    QFrame* Frame = nullptr;
    QListWidget* StatusBox = nullptr;
    QLabel* Counters[3] = { nullptr, nullptr, nullptr };
    QLabel* ScopeLabelBox = nullptr;
    QLabel* LogLabelBox = nullptr;
    // The frame's controls in their design places, centred in the frame.
    QWidget* FrameContent = nullptr;
    QLabel* LegendBox = nullptr;
    QLabel* ProgressBox = nullptr;
    QProgressBar* ProgressMeter = nullptr;
    QTimer* ProgressTimer = nullptr;
    const Clock* RunClock = nullptr;
    SequenceProgress Progress;
    std::vector<StatusMark> Marks;
    QHash<QString, QAction*> Actions;
    QHash<QString, QMenu*> Menus;
    QHash<QString, QPushButton*> Buttons;
    QHash<QString, std::function<void()>> Handlers;
    int BusyDepth = 0;
    bool Closing = false;
};
