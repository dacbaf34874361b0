/*
 * Dialog that edits one interface choice, shows the setting text it would save, and can try the
 * bus out before saving. Choice() gathers the widgets into a GpibInterfaceChoice, and the live
 * label, OK and the connection test all pass that through the same check. The test runs on the
 * Worker thread, which touches no widget: it reads the atomic StopRequested and posts its report
 * back to ShowReport on the window's thread. Running and PendingResult belong to the window's
 * thread alone. Closing during a test is put off through PendingResult, and ShowReport completes
 * it.
 */
#include "app/GpibInterfaceForm.h"

#include "gpib/DriverChoice.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using Kind = GpibInterfaceChoice::Kind;

// A width of 0 leaves the minimum width unset, for fields that Build limits with a maximum
// instead. The parent owns the widget.
QLineEdit* Edit(QWidget* parent, const char* name, const char* placeholder, int width)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    if (width > 0)
        edit->setMinimumWidth(width);
    return edit;
}

// The range offers only boards that DriverSettingValue accepts. The prefix is display only:
// "gpib3" has the value 3.
QSpinBox* BoardSpin(QWidget* parent, const char* name)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(0, MaxGpibBoardIndex);
    spin->setPrefix(QStringLiteral("gpib"));
    return spin;
}

// A row of captioned fields beside an option.
QWidget* FieldRow(QWidget* parent, const std::vector<std::pair<const char*, QWidget*>>& fields)
{
    // Adding the fields to this row's layout makes them its children, so UpdateFields can enable
    // or disable a whole option, Browse button included, through the row alone.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& [caption, field] : fields) {
        // A null caption adds the widget without a label, as for the Browse buttons.
        if (caption) {
            auto* label = new QLabel(QString::fromUtf8(caption), row);
            // The buddy makes the caption's "&" shortcut move the focus to the field.
            label->setBuddy(field);
            layout->addWidget(label);
        }
        layout->addWidget(field, qobject_cast<QLineEdit*>(field) ? 1 : 0);
    }
    // A spin box does not stretch, so the spare width goes behind it and keeps it next to its
    // caption. `fields` must not be empty, as back() is used.
    if (qobject_cast<QSpinBox*>(fields.back().second))
        layout->addStretch(1);
    return row;
}

QString ListenerCount(size_t count)
{
    return count == 1 ? QStringLiteral("1 listener") : QStringLiteral("%1 listeners").arg(count);
}

} // namespace

GpibInterfaceForm::GpibInterfaceForm(
    const GpibInterfaceChoice& choice, const QString& runningBus, QWidget* parent)
    : QDialog(parent)
{
    // Build must come first, because SetChoice writes into the widgets it creates.
    Build(runningBus);
    SetChoice(choice);
}

GpibInterfaceForm::~GpibInterfaceForm()
{
    // The worker uses this object and its StopRequested, so it has to end before the members go;
    // destroying a std::thread that is still joinable would also terminate the program. The wait
    // lasts until the test reaches its next look at the flag or returns.
    StopRequested = true;
    if (Worker.joinable())
        Worker.join();
}

void GpibInterfaceForm::Build(const QString& runningBus)
{
    setWindowTitle(QStringLiteral("GPIB Interface"));
    auto* layout = new QVBoxLayout(this);

    Override = new QLabel(this);
    Override->setObjectName(QStringLiteral("OverrideLabel"));
    Override->setWordWrap(true);
    // Plain text shows the variable's value literally, even where it looks like markup.
    Override->setTextFormat(Qt::PlainText);
    Override->setFrameShape(QFrame::StyledPanel);
    const QString environment = qEnvironmentVariable(GpibDriverEnvironment).trimmed();
    Override->setText(
        QStringLiteral("%1=%2 is set: it overrides this setting at every start while it is set. "
                       "The setting is saved all the same.")
            .arg(QLatin1String(GpibDriverEnvironment), environment));
    Override->setVisible(!environment.isEmpty());
    layout->addWidget(Override);

    auto* running = new QLabel(
        QStringLiteral("This session runs on: %1. A new choice is used from the next start.").arg(runningBus),
        this);
    running->setObjectName(QStringLiteral("RunningBus"));
    running->setWordWrap(true);
    running->setTextFormat(Qt::PlainText);
    layout->addWidget(running);

    StationFile = Edit(this, "StationFile", "the default station", 280);
    auto* browseStation = new QPushButton(QStringLiteral("&Browse\u2026"), this);
    LinuxBoard = BoardSpin(this, "LinuxGpibBoard");
    NiBoard = BoardSpin(this, "NiBoard");
    PrologixHost = Edit(this, "PrologixHost", "host name or address", 160);
    PrologixPort = Edit(this, "PrologixPort", "1234", 0);
    PrologixPort->setMaximumWidth(80);
    SerialDevice = Edit(this, "SerialDevice", "/dev/ttyUSB0", 160);
    GatewayHost = Edit(this, "GatewayHost", "host name or address", 140);
    GatewayInterface = Edit(this, "GatewayInterface", "gpib0", 0);
    GatewayInterface->setMaximumWidth(90);
    GatewayPort = Edit(this, "GatewayPort", "portmapper", 0);
    GatewayPort->setMaximumWidth(90);
    Library = Edit(this, "LibraryPath", "/usr/lib/libgpib.so.0", 280);
    auto* browseLibrary = new QPushButton(QStringLiteral("B&rowse\u2026"), this);

    // Automatic has no fields; the grid below and UpdateFields both test for this null.
    Fields[Kind::Automatic] = nullptr;
    Fields[Kind::Simulated]
        = FieldRow(this, { { "Station &file:", StationFile }, { nullptr, browseStation } });
    Fields[Kind::LinuxGpib] = FieldRow(this, { { "Bo&ard:", LinuxBoard } });
    Fields[Kind::Ni] = FieldRow(this, { { "Boar&d:", NiBoard } });
    Fields[Kind::PrologixNetwork]
        = FieldRow(this, { { "&Host:", PrologixHost }, { "&Port:", PrologixPort } });
    Fields[Kind::PrologixSerial] = FieldRow(this, { { "D&evice:", SerialDevice } });
    Fields[Kind::Gateway] = FieldRow(
        this, { { "H&ost:", GatewayHost }, { "I&nterface:", GatewayInterface }, { "Por&t:", GatewayPort } });
    Fields[Kind::Library] = FieldRow(this, { { "&Library:", Library }, { nullptr, browseLibrary } });

    const std::pair<Kind, const char*> options[] = {
        { Kind::Automatic, "A&utomatic: the first GPIB library that loads, else the simulated station" },
        { Kind::Simulated, "&Simulated station" },
        { Kind::LinuxGpib, "lin&ux-gpib" },
        { Kind::Ni, "N&I-488.2" },
        { Kind::PrologixNetwork, "Prologix adapter on the &network" },
        { Kind::PrologixSerial, "Prologix adapter on a serial de&vice" },
        { Kind::Gateway, "LAN &gateway (VXI-11)" },
        { Kind::Library, "GPIB library &file" },
    };
    auto* grid = new QGridLayout;
    Options = new QButtonGroup(this);
    int row = 0;
    for (const auto& [kind, caption] : options) {
        auto* option = new QRadioButton(QString::fromUtf8(caption), this);
        // The button's id is the Kind's number, which lets Option() and Choice() convert between
        // the two with a cast.
        Options->addButton(option, static_cast<int>(kind));
        if (Fields[kind]) {
            grid->addWidget(option, row, 0);
            grid->addWidget(Fields[kind], row, 1);
        } else {
            // Without fields the caption spans both columns, so its long text does not widen the
            // first one.
            grid->addWidget(option, row, 0, 1, 2);
        }
        ++row;
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    Value = new QLabel(this);
    Value->setObjectName(QStringLiteral("SettingValue"));
    Value->setWordWrap(true);
    Value->setTextFormat(Qt::PlainText);
    Value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Value);

    auto* testRow = new QHBoxLayout;
    TestConnectionButton = new QPushButton(QStringLiteral("&Test Connection"), this);
    TestConnectionButton->setObjectName(QStringLiteral("TestConnection"));
    StopButton = new QPushButton(QStringLiteral("&Cancel Test"), this);
    StopButton->setObjectName(QStringLiteral("CancelTest"));
    StopButton->setEnabled(false);
    TestStatus = new QLabel(this);
    TestStatus->setObjectName(QStringLiteral("TestStatus"));
    TestStatus->setWordWrap(true);
    TestStatus->setTextFormat(Qt::PlainText);
    TestStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testRow->addWidget(TestConnectionButton);
    testRow->addWidget(StopButton);
    testRow->addWidget(TestStatus, 1);
    layout->addLayout(testRow);

    Listeners = new QTreeWidget(this);
    Listeners->setObjectName(QStringLiteral("Listeners"));
    Listeners->setColumnCount(2);
    Listeners->setHeaderLabels({ QStringLiteral("Address"), QStringLiteral("Identification") });
    Listeners->setRootIsDecorated(false);
    Listeners->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Listeners->setMinimumHeight(120);
    layout->addWidget(Listeners, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    // Both calls are virtual, so OK reaches this class's accept(), and OK and Cancel alike end in
    // its done().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Switching options toggles two buttons, one off and one on; reacting to the second alone
    // refreshes the window once.
    connect(Options, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            UpdateFields();
    });
    // textChanged also fires for setText, so a file picked in Browse refreshes the value label
    // without a further call.
    for (QLineEdit* edit : { StationFile, PrologixHost, PrologixPort, SerialDevice, GatewayHost,
             GatewayInterface, GatewayPort, Library })
        connect(edit, &QLineEdit::textChanged, this, &GpibInterfaceForm::UpdateFields);
    for (QSpinBox* spin : { LinuxBoard, NiBoard })
        connect(spin, &QSpinBox::valueChanged, this, &GpibInterfaceForm::UpdateFields);
    connect(browseStation, &QPushButton::clicked, this, [this] {
        Browse(StationFile, QStringLiteral("Station File"),
            QStringLiteral("Station files (*.json);;All files (*)"));
    });
    connect(browseLibrary, &QPushButton::clicked, this, [this] {
        Browse(Library, QStringLiteral("GPIB Library"),
            QStringLiteral("Libraries (*.so *.so.*);;All files (*)"));
    });
    connect(TestConnectionButton, &QPushButton::clicked, this, &GpibInterfaceForm::StartTest);
    connect(StopButton, &QPushButton::clicked, this, &GpibInterfaceForm::CancelTest);
    resize(640, sizeHint().height());
}

QAbstractButton* GpibInterfaceForm::Option(Kind kind) const
{
    return Options->button(static_cast<int>(kind));
}

// No checked button gives the id -1, which is read as Automatic. Board, Host and Port each have
// two widgets, and the chosen kind decides which is read; for kinds that use none of them the
// content does not matter, since DriverSettingValue reads only the fields of its own kind.
GpibInterfaceChoice GpibInterfaceForm::Choice() const
{
    GpibInterfaceChoice choice;
    const int id = Options->checkedId();
    choice.Use = id < 0 ? Kind::Automatic : static_cast<Kind>(id);
    choice.StationFile = StationFile->text().trimmed();
    choice.Board = choice.Use == Kind::Ni ? NiBoard->value() : LinuxBoard->value();
    const bool gateway = choice.Use == Kind::Gateway;
    choice.Host = (gateway ? GatewayHost : PrologixHost)->text().trimmed();
    choice.Port = (gateway ? GatewayPort : PrologixPort)->text().trimmed();
    choice.Device = SerialDevice->text().trimmed();
    choice.Interface = GatewayInterface->text().trimmed();
    choice.Library = Library->text().trimmed();
    return choice;
}

// Only the widgets of the given kind receive Board, Host and Port: a Gateway choice fills
// GatewayHost and leaves PrologixHost as it was.
void GpibInterfaceForm::SetChoice(const GpibInterfaceChoice& choice)
{
    StationFile->setText(choice.StationFile);
    (choice.Use == Kind::Ni ? NiBoard : LinuxBoard)->setValue(choice.Board);
    const bool gateway = choice.Use == Kind::Gateway;
    (gateway ? GatewayHost : PrologixHost)->setText(choice.Host);
    (gateway ? GatewayPort : PrologixPort)->setText(choice.Port);
    SerialDevice->setText(choice.Device);
    GatewayInterface->setText(choice.Interface);
    Library->setText(choice.Library);
    Option(choice.Use)->setChecked(true);
    // Needed because setChecked emits nothing when the option is already checked. Calls triggered
    // by the setters above may have seen a half-filled form; this one sees the final state.
    UpdateFields();
}

// Runs at every edit. It enables the row of the chosen kind alone, then shows either the text to
// be saved or, in red, the reason it is refused.
void GpibInterfaceForm::UpdateFields()
{
    const GpibInterfaceChoice choice = Choice();
    for (const auto& [kind, fields] : Fields) {
        if (fields)
            fields->setEnabled(kind == choice.Use);
    }
    QString why;
    const QString value = DriverSettingValue(choice, &why);
    if (value.isEmpty()) {
        Value->setStyleSheet(QStringLiteral("color: #b00000"));
        Value->setText(why);
    } else {
        Value->setStyleSheet(QString());
        Value->setText(QStringLiteral("To be saved: GpibDriver=%1").arg(value));
    }
}

// A cancelled choice leaves the field alone. The path is made absolute because DriverSettingValue
// refuses a relative one.
void GpibInterfaceForm::Browse(QLineEdit* edit, const QString& title, const QString& filter)
{
    const QString current = edit->text().trimmed();
    const QString chosen = ChooseFile ? ChooseFile(title, current, filter)
                                      : QFileDialog::getOpenFileName(this, title, current, filter);
    if (!chosen.isEmpty())
        edit->setText(QFileInfo(chosen).absoluteFilePath());
}

void GpibInterfaceForm::accept()
{
    QString why;
    // Saving comes before closing, so the setting is already stored even if done() then has to
    // wait for a running test.
    if (!SaveInterfaceChoice(Choice(), &Saved, &why)) {
        Value->setStyleSheet(QStringLiteral("color: #b00000"));
        Value->setText(why);
        return;
    }
    QDialog::accept();
}

// OK, Cancel and the window's close button all arrive here. While a test runs the result is only
// noted and the window stays open; a second attempt to close replaces the noted result.
void GpibInterfaceForm::done(int result)
{
    if (Running) {
        // The test ends at its next step or its driver's time-out; the
        // window closes then.
        StopRequested = true;
        PendingResult = result;
        TestStatus->setText(QStringLiteral("Stopping the connection test\u2026"));
        StopButton->setEnabled(false);
        return;
    }
    QDialog::done(result);
}

void GpibInterfaceForm::StartTest()
{
    if (Running)
        return;
    // Asked at each start, as the answer may change while the window is open.
    if (TestAllowed && !TestAllowed()) {
        TestStatus->setText(
            QStringLiteral("Not while a test runs: the connection test waits until the bus is idle."));
        return;
    }
    const GpibInterfaceChoice choice = Choice();
    QString why;
    const QString value = DriverSettingValue(choice, &why);
    if (value.isEmpty()) {
        TestStatus->setText(why);
        return;
    }
    // Assigning to a std::thread that is still joinable would terminate the program, so an earlier
    // worker is joined first.
    if (Worker.joinable())
        Worker.join();
    Listeners->clear();
    TestStatus->setText(QStringLiteral("Testing %1\u2026").arg(value));
    TestConnectionButton->setEnabled(false);
    StopButton->setEnabled(true);
    // Both flags are set before the thread starts: a StopRequested left over from an earlier
    // cancel would end the new test at its first look.
    StopRequested = false;
    Running = true;
    // The value and station file are copied into the thread, so editing the fields during the test
    // does not affect it.
    Worker = std::thread([this, value, station = choice.StationFile] {
        const ConnectionReport report = TestConnection(value, station, StopRequested);
        // The queued call carries its own copy of the report and runs ShowReport in the window's
        // thread, where widgets may be changed.
        QMetaObject::invokeMethod(
            this, [this, report] { ShowReport(report); }, Qt::QueuedConnection);
    });
}

void GpibInterfaceForm::CancelTest()
{
    if (!Running)
        return;
    // This only asks the worker to stop. Running stays true, and Test Connection stays disabled,
    // until ShowReport receives the report.
    StopRequested = true;
    StopButton->setEnabled(false);
    TestStatus->setText(QStringLiteral("Cancelling: the test ends after the current step\u2026"));
}

void GpibInterfaceForm::ShowReport(const ConnectionReport& report)
{
    // Posting the report is the worker's last act, so this join hardly waits.
    if (Worker.joinable())
        Worker.join();
    // Cleared before TestEnded is emitted, so that Testing() is already false for whoever receives
    // the signal.
    Running = false;
    TestConnectionButton->setEnabled(true);
    StopButton->setEnabled(false);
    for (const FoundListener& listener : report.Listeners) {
        // The low byte is the primary address and the next one the secondary, shown only when it
        // is not zero: 0x0005 gives "5" and 0x6005 gives "5,96".
        QString address = QString::number(listener.Address & 0xFF);
        if (listener.Address >> 8)
            address += QLatin1Char(',') + QString::number((listener.Address >> 8) & 0xFF);
        Listeners->addTopLevelItem(new QTreeWidgetItem({ address, listener.Identity }));
    }
    // StopRequested is tested as well because a test may finish after Cancel without having read
    // the flag again. Listeners found until then remain in the list.
    QString text;
    // Whatever the bus did after Cancel is no longer asked for.
    if (report.Cancelled || StopRequested)
        text = QStringLiteral("Test cancelled.");
    else if (!report.Error.isEmpty())
        text = report.Bus.isEmpty() ? report.Error : report.Bus + QStringLiteral(": ") + report.Error;
    else
        text = QStringLiteral("%1 on %2.").arg(ListenerCount(report.Listeners.size()), report.Bus);
    if (!report.Note.isEmpty())
        text += QStringLiteral("\n(No GPIB library could be used.)");
    TestStatus->setText(text);
    emit TestEnded();
    // A close was put off by done(). The noted result is cleared first, and the base class is
    // called directly to close the window. Dialog results are 0 or more here, which leaves -1 free
    // for "none".
    if (PendingResult >= 0) {
        const int result = PendingResult;
        PendingResult = -1;
        QDialog::done(result);
    }
}
