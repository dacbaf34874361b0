/*
 * Drives the window that chooses the GPIB interface, from its fields to the stored setting and
 * back, and runs its connection test against simulated stations and an emulated LAN gateway. Small
 * builders make a choice, Enter types it into the window, and Stored reads the settings file to
 * see what accept wrote. The settings path is global to the process, so the fixture points it at a
 * new folder before each test. Connection tests end with the TestEnded signal, so the helpers
 * connect to it first and then run the event loop until it arrives.
 */
#include "app/GpibInterfaceForm.h"
#include "Vxi11Emulator.h"
#include "app/GpibInterface.h"
#include "gpib/DriverChoice.h"
#include "sim/SimStation.h"
#include "support/GuiApp.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using Kind = GpibInterfaceChoice::Kind;

// Sets or clears VERISCOPE_GPIB for one test and restores it afterwards.
class Environment {
public:
    // A null value removes the variable, while an empty one that is not null sets it to an empty
    // string. The old state is saved in the initializers, before the body changes anything.
    explicit Environment(const QByteArray& value)
        : Had(qEnvironmentVariableIsSet(GpibDriverEnvironment))
        , Old(qgetenv(GpibDriverEnvironment))
    {
        if (value.isNull())
            qunsetenv(GpibDriverEnvironment);
        else
            qputenv(GpibDriverEnvironment, value);
    }
    // Puts the old state back even when an ASSERT leaves the test early, so later tests in the
    // same process do not inherit the override.
    ~Environment()
    {
        if (Had)
            qputenv(GpibDriverEnvironment, Old);
        else
            qunsetenv(GpibDriverEnvironment);
    }

private:
    // Kept apart from the value because qgetenv gives an empty result both for a variable that is
    // unset and for one set to nothing, and the two have to be restored differently.
    bool Had;
    QByteArray Old;
};

// Each test keeps its settings in a folder of its own.
class GpibInterfaceFormTest : public ::testing::Test {
protected:
    // setPath applies to QSettings objects created after it, so it has to come before any form or
    // settings object of the test. It also undoes a path that an earlier test has set.
    void SetUp() override
    {
        ASSERT_TRUE(Settings.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
    }

    // Reads through a new QSettings object with the organization and application names of the
    // program, so it sees what the form stored and not what the form believes. A key that was
    // never written gives an empty string, which the tests use to show that nothing was saved.
    static QString Stored(const char* key)
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veriscope"),
            QStringLiteral("Veriscope PV"));
        return settings.value(QStringLiteral("Settings/") + QLatin1String(key)).toString();
    }

    // Fills the window's fields of one choice as a person would.
    static void Enter(GpibInterfaceForm& form, const GpibInterfaceChoice& c)
    {
        // Clicks the option as a user would, so the handlers behind it run too. Only the fields
        // that belong to the chosen kind are filled, and the others keep what the form gave them.
        form.Option(c.Use)->click();
        switch (c.Use) {
        case Kind::Simulated:
            form.StationFileEdit()->setText(c.StationFile);
            break;
        case Kind::LinuxGpib:
        case Kind::Ni:
            form.BoardBox(c.Use)->setValue(c.Board);
            break;
        case Kind::PrologixNetwork:
            form.PrologixHostEdit()->setText(c.Host);
            form.PrologixPortEdit()->setText(c.Port);
            break;
        case Kind::PrologixSerial:
            form.SerialDeviceEdit()->setText(c.Device);
            break;
        case Kind::Gateway:
            form.GatewayHostEdit()->setText(c.Host);
            form.GatewayInterfaceEdit()->setText(c.Interface);
            form.GatewayPortEdit()->setText(c.Port);
            break;
        case Kind::Library:
            form.LibraryEdit()->setText(c.Library);
            break;
        case Kind::Automatic:
            break;
        }
    }

    // Declared first, so the application exists before the rest of the fixture and outlives it.
    GuiApplicationFirst App;
    QTemporaryDir Settings;
};

// Base of the builders below: each sets its own fields, and the rest keep the defaults of
// GpibInterfaceChoice.
GpibInterfaceChoice Make(Kind kind)
{
    GpibInterfaceChoice c;
    c.Use = kind;
    return c;
}

GpibInterfaceChoice Board(Kind kind, int board)
{
    GpibInterfaceChoice c = Make(kind);
    c.Board = board;
    return c;
}

// Serves the network adapter and the gateway. The port stays text, so that a test can pass "12a"
// or nothing at all, and Enter uses the interface only for a gateway.
GpibInterfaceChoice Network(Kind kind, const char* host, const char* port, const char* interface = "")
{
    GpibInterfaceChoice c = Make(kind);
    c.Host = QString::fromUtf8(host);
    c.Port = QString::fromUtf8(port);
    c.Interface = QString::fromUtf8(interface);
    return c;
}

GpibInterfaceChoice Serial(const char* device)
{
    GpibInterfaceChoice c = Make(Kind::PrologixSerial);
    c.Device = QString::fromUtf8(device);
    return c;
}

GpibInterfaceChoice Sim(const QString& file)
{
    GpibInterfaceChoice c = Make(Kind::Simulated);
    c.StationFile = file;
    return c;
}

GpibInterfaceChoice LibraryFile(const char* path)
{
    GpibInterfaceChoice c = Make(Kind::Library);
    c.Library = QString::fromUtf8(path);
    return c;
}

// Value is the text expected under GpibDriver once Choice has been entered and accepted.
struct SaveCase {
    const char* Name;
    GpibInterfaceChoice Choice;
    QString Value;
};

TEST_F(GpibInterfaceFormTest, EachChoiceSavesItsValueOfTheSetting)
{
    // Parts that equal the default are left out of the value: board 0, port 1234 of the network
    // adapter and interface gpib0 of the gateway. So gpib-box with port 1234 becomes
    // prologix:gpib-box, while port 4001 is kept. An IPv6 address goes in brackets to keep its
    // colons apart from the port, and a gateway's port comes before its interface, as in
    // vxi11:e5810:4321/hpib7.
    const SaveCase cases[] = {
        { "automatic", Make(Kind::Automatic), "auto" },
        { "default station", Sim(QString()), "sim" },
        { "station file", Sim(ShippedDefaultStation()), "sim" },
        // Board 0 keeps the plain form stored settings already hold.
        { "linux-gpib board 0", Board(Kind::LinuxGpib, 0), "linux-gpib" },
        { "linux-gpib board 1", Board(Kind::LinuxGpib, 1), "linux-gpib:1" },
        { "ni board 0", Board(Kind::Ni, 0), "ni" },
        { "ni board 15", Board(Kind::Ni, 15), "ni:15" },
        { "prologix default port", Network(Kind::PrologixNetwork, "192.168.1.50", ""),
            "prologix:192.168.1.50" },
        { "prologix port 1234", Network(Kind::PrologixNetwork, "gpib-box", "1234"), "prologix:gpib-box" },
        { "prologix port", Network(Kind::PrologixNetwork, "gpib-box.lab.example", "4001"),
            "prologix:gpib-box.lab.example:4001" },
        { "prologix ipv6", Network(Kind::PrologixNetwork, "fe80::1", "4001"), "prologix:[fe80::1]:4001" },
        { "prologix serial", Serial("/dev/ttyUSB0"), "prologix:/dev/ttyUSB0" },
        { "gateway", Network(Kind::Gateway, "192.168.1.40", ""), "vxi11:192.168.1.40" },
        { "gateway gpib0", Network(Kind::Gateway, "e5810", "", "gpib0"), "vxi11:e5810" },
        { "gateway interface", Network(Kind::Gateway, "e5810", "", "gpib1"), "vxi11:e5810/gpib1" },
        { "gateway port", Network(Kind::Gateway, "127.0.0.1", "4321", ""), "vxi11:127.0.0.1:4321" },
        { "gateway both", Network(Kind::Gateway, "e5810", "4321", "hpib7"), "vxi11:e5810:4321/hpib7" },
        { "library", LibraryFile("/opt/gpib/lib/libgpib.so.0"), "/opt/gpib/lib/libgpib.so.0" },
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GpibInterfaceForm form(GpibInterfaceChoice {}, QStringLiteral("simulated station"));
        Enter(form, c.Choice);
        // The label already shows the value before anything is saved, so it follows the fields as
        // they are filled in.
        EXPECT_EQ(form.ValueLabel()->text(), QStringLiteral("To be saved: GpibDriver=") + c.Value);
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.SavedValue(), c.Value);
        EXPECT_EQ(Stored("GpibDriver"), c.Value);
        // A station file is not part of the driver value, which is just "sim". It has a key of its
        // own, checked only here since the other choices do not set it.
        if (c.Choice.Use == Kind::Simulated) {
            EXPECT_EQ(Stored("SimStation"), c.Choice.StationFile);
        }
        // What the start-up reads is what was saved.
        EXPECT_EQ(StoredDriverSetting(), c.Value);
    }
}

// Says is a part of the expected message and not the whole of it, so the wording around it can
// change.
struct RefusedCase {
    const char* Name;
    GpibInterfaceChoice Choice;
    const char* Says;
};

TEST_F(GpibInterfaceFormTest, InvalidValuesAreRefusedAndNothingIsSaved)
{
    // Ports are refused on both sides of 1 to 65535 and also when they hold anything but digits,
    // so "+80" fails although it could be read as a number. A host of blanks counts as empty. A
    // host with a port or an interface typed into it is refused as well, since those have their
    // own fields.
    const RefusedCase cases[] = {
        { "port 0", Network(Kind::PrologixNetwork, "gpib-box", "0"), "from 1 to 65535, not \"0\"" },
        { "port too high", Network(Kind::PrologixNetwork, "gpib-box", "65536"), "from 1 to 65535" },
        { "port not a number", Network(Kind::Gateway, "e5810", "12a"), "from 1 to 65535, not \"12a\"" },
        { "port with sign", Network(Kind::Gateway, "e5810", "+80"), "from 1 to 65535" },
        { "empty prologix host", Network(Kind::PrologixNetwork, "  ", "1234"),
            "host name or address of the adapter" },
        { "empty gateway host", Network(Kind::Gateway, "", ""), "host name or address of the gateway" },
        { "host with a blank", Network(Kind::PrologixNetwork, "gpib box", ""),
            "\"gpib box\" is no host name" },
        { "host with a port", Network(Kind::Gateway, "e5810:111", ""), "is no host name" },
        { "host with a slash", Network(Kind::Gateway, "e5810/gpib1", ""), "is no host name" },
        { "bad interface", Network(Kind::Gateway, "e5810", "", "gpib 1"), "a word such as gpib0" },
        { "relative device", Serial("ttyUSB0"), "must be an absolute path" },
        { "empty device", Serial(""), "Give the serial device" },
        { "relative library", LibraryFile("lib/libgpib.so.0"), "must be an absolute path" },
        { "relative station file", Sim("station.json"), "must be an absolute path" },
        { "missing station file", Sim("/nonexistent/station.json"), "does not exist" },
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GpibInterfaceForm form(GpibInterfaceChoice {}, QStringLiteral("simulated station"));
        Enter(form, c.Choice);
        // The reason shows while the values are being entered, before accept is called, and must
        // still be there after the refusal.
        EXPECT_TRUE(form.ValueLabel()->text().contains(QString::fromUtf8(c.Says)))
            << form.ValueLabel()->text().toStdString();
        // A marker that is neither Accepted nor Rejected. If it is unchanged after accept, the
        // dialog was not closed in either way, where a plain check for Rejected could not tell a
        // refusal from a result nobody set.
        form.setResult(-5);
        form.accept();
        EXPECT_EQ(form.result(), -5);
        EXPECT_TRUE(form.SavedValue().isEmpty());
        EXPECT_TRUE(form.ValueLabel()->text().contains(QString::fromUtf8(c.Says)))
            << form.ValueLabel()->text().toStdString();
        // All cases share the settings folder of this test, so one value saved by mistake would
        // also fail the cases after it.
        EXPECT_EQ(Stored("GpibDriver"), QString());
    }
}

// The box keeps a user within 0 to MaxGpibBoardIndex, but a choice can also come from elsewhere.
// DriverSettingValue therefore checks again: for 16 or -1 it returns an empty string, and for 16
// the reason is checked as well.
TEST_F(GpibInterfaceFormTest, TheBoardIndexBoxHoldsOnlyBoardsTheSettingTakes)
{
    GpibInterfaceForm form(GpibInterfaceChoice {}, QString());
    for (const Kind kind : { Kind::LinuxGpib, Kind::Ni }) {
        EXPECT_EQ(form.BoardBox(kind)->minimum(), 0);
        EXPECT_EQ(form.BoardBox(kind)->maximum(), MaxGpibBoardIndex);
    }
    // Out of range only through the value itself.
    QString why;
    EXPECT_TRUE(DriverSettingValue(Board(Kind::Ni, 16), &why).isEmpty());
    EXPECT_TRUE(why.contains("from 0 to 15")) << why.toStdString();
    EXPECT_TRUE(DriverSettingValue(Board(Kind::LinuxGpib, -1), &why).isEmpty());
}

// Stored is put into the settings file by hand, Use is the option that must then be selected, and
// Saved is what accept writes back.
struct RoundTrip {
    const char* Stored;
    Kind Use;
    const char* Saved; // the same setting in the form the window writes
};

TEST_F(GpibInterfaceFormTest, AStoredValueIsShownAndSavedBackAsTheSameSetting)
{
    // Stored and Saved differ where a setting can be written in more than one way: an empty value
    // becomes auto, SIM becomes sim, and the default port 1234 and interface gpib0 are dropped.
    // Prefixes alone do not decide the kind: prologix: followed by a path is the serial adapter,
    // followed by a host the network one.
    const RoundTrip cases[] = {
        { "", Kind::Automatic, "auto" },
        { "auto", Kind::Automatic, "auto" },
        { "sim", Kind::Simulated, "sim" },
        { "SIM", Kind::Simulated, "sim" },
        { "linux-gpib", Kind::LinuxGpib, "linux-gpib" },
        { "linux-gpib:3", Kind::LinuxGpib, "linux-gpib:3" },
        { "ni", Kind::Ni, "ni" },
        { "ni:2", Kind::Ni, "ni:2" },
        { "prologix:192.168.1.50", Kind::PrologixNetwork, "prologix:192.168.1.50" },
        { "prologix:gpib-box:4001", Kind::PrologixNetwork, "prologix:gpib-box:4001" },
        { "prologix:gpib-box:1234", Kind::PrologixNetwork, "prologix:gpib-box" },
        { "prologix:[fe80::1]:4001", Kind::PrologixNetwork, "prologix:[fe80::1]:4001" },
        { "prologix:/dev/ttyUSB0", Kind::PrologixSerial, "prologix:/dev/ttyUSB0" },
        { "vxi11:192.168.1.40", Kind::Gateway, "vxi11:192.168.1.40" },
        { "vxi11:e5810/gpib1", Kind::Gateway, "vxi11:e5810/gpib1" },
        { "vxi11:e5810/gpib0", Kind::Gateway, "vxi11:e5810" },
        { "vxi11:127.0.0.1:4321", Kind::Gateway, "vxi11:127.0.0.1:4321" },
        { "vxi11:e5810:4321/hpib7", Kind::Gateway, "vxi11:e5810:4321/hpib7" },
        { "/opt/gpib/lib/libgpib.so.0", Kind::Library, "/opt/gpib/lib/libgpib.so.0" },
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.Stored);
        {
            // The inner block ends the life of this object before the form is made, and its
            // destructor writes pending changes to the file.
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veriscope"),
                QStringLiteral("Veriscope PV"));
            settings.setValue(QStringLiteral("Settings/GpibDriver"), QString::fromUtf8(c.Stored));
            settings.setValue(QStringLiteral("Settings/SimStation"), ShippedDefaultStation());
        }
        GpibInterfaceForm form(StoredInterfaceChoice(), QString());
        EXPECT_TRUE(form.Option(c.Use)->isChecked());
        EXPECT_EQ(form.Choice().Use, c.Use);
        // The station file is shown whichever kind is selected, so switching to the simulated
        // station later finds it already filled in.
        EXPECT_EQ(form.StationFileEdit()->text(), ShippedDefaultStation());
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(Stored("GpibDriver"), QString::fromUtf8(c.Saved));
        // The saved form reads back as itself.
        EXPECT_EQ(DriverSettingValue(ChoiceFromSetting(QString::fromUtf8(c.Saved), QString()), nullptr),
            QString::fromUtf8(c.Saved));
    }
}

// Takes one value apart into the fields it came from: vxi11:e5810:4321/hpib7 gives the host e5810,
// the port 4321 and the interface hpib7. Only the fields of the selected kind are enabled.
TEST_F(GpibInterfaceFormTest, AStoredGatewayAndAdapterFillTheirFields)
{
    GpibInterfaceForm gateway(
        ChoiceFromSetting(QStringLiteral("vxi11:e5810:4321/hpib7"), QString()), QString());
    EXPECT_EQ(gateway.GatewayHostEdit()->text(), "e5810");
    EXPECT_EQ(gateway.GatewayPortEdit()->text(), "4321");
    EXPECT_EQ(gateway.GatewayInterfaceEdit()->text(), "hpib7");
    EXPECT_TRUE(gateway.GatewayHostEdit()->isEnabled());
    EXPECT_FALSE(gateway.PrologixHostEdit()->isEnabled());

    GpibInterfaceForm adapter(
        ChoiceFromSetting(QStringLiteral("prologix:gpib-box:4001"), QString()), QString());
    EXPECT_EQ(adapter.PrologixHostEdit()->text(), "gpib-box");
    EXPECT_EQ(adapter.PrologixPortEdit()->text(), "4001");
    EXPECT_FALSE(adapter.GatewayHostEdit()->isEnabled());

    GpibInterfaceForm board(ChoiceFromSetting(QStringLiteral("ni:4"), QString()), QString());
    EXPECT_EQ(board.BoardBox(Kind::Ni)->value(), 4);
    EXPECT_TRUE(board.BoardBox(Kind::Ni)->isEnabled());
    EXPECT_FALSE(board.BoardBox(Kind::LinuxGpib)->isEnabled());
}

TEST_F(GpibInterfaceFormTest, TheEnvironmentOverrideIsShownAndTheSettingStillSaved)
{
    {
        // Clears the variable for this block, since whoever runs the tests may have it set.
        Environment none(QByteArray {});
        GpibInterfaceForm form(GpibInterfaceChoice {}, QString());
        EXPECT_TRUE(form.OverrideLabel()->isHidden());
    }
    Environment env("prologix:10.0.0.9");
    GpibInterfaceForm form(GpibInterfaceChoice {}, QString());
    // The form is never shown here, so isVisible would be false in both cases. isHidden tells
    // whether the label itself was hidden.
    EXPECT_FALSE(form.OverrideLabel()->isHidden());
    EXPECT_TRUE(form.OverrideLabel()->text().startsWith("VERISCOPE_GPIB=prologix:10.0.0.9 is set"))
        << form.OverrideLabel()->text().toStdString();
    EXPECT_TRUE(form.OverrideLabel()->text().contains("overrides this setting"));
    // The override does not block the window: the choice is stored as usual, although the variable
    // takes precedence over it.
    Enter(form, Board(Kind::LinuxGpib, 2));
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Stored("GpibDriver"), "linux-gpib:2");
}

TEST_F(GpibInterfaceFormTest, ASettingsFileThatCannotBeWrittenIsSaidAndTheWindowStays)
{
    // The settings folder is a file: nothing can be written below it.
    const QString blocked = Settings.filePath("blocked");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Takes effect for the settings objects the form creates from here on. The next test's SetUp
    // replaces this path.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocked);
    GpibInterfaceForm form(GpibInterfaceChoice {}, QString());
    Enter(form, Board(Kind::Ni, 1));
    // The marker shows again that accept left the window open: a failed write must not look like a
    // saved one.
    form.setResult(-5);
    form.accept();
    EXPECT_EQ(form.result(), -5);
    EXPECT_TRUE(form.ValueLabel()->text().contains("cannot be written"))
        << form.ValueLabel()->text().toStdString();
    EXPECT_TRUE(form.SavedValue().isEmpty());
}

// Runs the window's connection test and waits for its outcome.
bool RunTest(GpibInterfaceForm& form)
{
    bool ended = false;
    // Connected before StartTest, so that a test which ends at once is not missed.
    QObject::connect(&form, &GpibInterfaceForm::TestEnded, &form, [&ended] { ended = true; });
    form.StartTest();
    return PumpUntil([&] { return ended; }, 60.0);
}

// Turns the rows of the list into a map from the address in column 0 to the answer in column 1, so
// the checks do not depend on the order of the rows.
std::map<int, QString> Listed(const GpibInterfaceForm& form)
{
    std::map<int, QString> listed;
    QTreeWidget* list = form.ListenerList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        listed[list->topLevelItem(i)->text(0).toInt()] = list->topLevelItem(i)->text(1);
    return listed;
}

TEST_F(GpibInterfaceFormTest, TestConnectionListsTheSimulatedStationsInstruments)
{
    GpibInterfaceForm form(Sim(ShippedDefaultStation()), QString());
    ASSERT_TRUE(RunTest(form));
    EXPECT_FALSE(form.Testing());
    EXPECT_TRUE(form.TestButton()->isEnabled());
    EXPECT_FALSE(form.CancelTestButton()->isEnabled());
    const std::map<int, QString> listed = Listed(form);
    // The instruments of the station file, each with its own answer.
    for (const int address : { 1, 3, 4, 5, 6, 7, 8, 9 }) {
        // An ASSERT before at(), which throws for an address that is not listed.
        ASSERT_TRUE(listed.count(address)) << address;
        EXPECT_NE(listed.at(address), "No response") << address;
    }
    EXPECT_TRUE(listed.at(1).contains("TDS")) << listed.at(1).toStdString();
    EXPECT_TRUE(listed.at(5).contains("SG5030")) << listed.at(5).toStdString();
    // The number in the status line has to agree with the rows actually listed, whatever the
    // station file holds.
    EXPECT_TRUE(form.TestStatusLabel()->text().startsWith(
        QStringLiteral("%1 listeners on simulated station").arg(listed.size())))
        << form.TestStatusLabel()->text().toStdString();
    // Nothing is saved by a test.
    EXPECT_EQ(Stored("GpibDriver"), QString());
}

TEST_F(GpibInterfaceFormTest, TestConnectionListsAGatewaysListeners)
{
    QString error;
    // The station is declared before the emulator that uses its driver, so it is destroyed after
    // it.
    std::unique_ptr<SimStation> sim = SimStation::Load(ShippedDefaultStation(), &error);
    ASSERT_TRUE(sim) << error.toStdString();
    Vxi11Emulator gateway(sim->Driver());
    // Port 0 lets the system pick a free one, so test runs side by side do not collide. The form
    // is then given the port that Port() reports.
    ASSERT_TRUE(gateway.Listen(0, &error)) << error.toStdString();
    GpibInterfaceForm form(
        Network(Kind::Gateway, "127.0.0.1", QByteArray::number(gateway.Port()).constData()), QString());
    ASSERT_TRUE(RunTest(form));
    const std::map<int, QString> listed = Listed(form);
    // Address 5 holds the same SG5030 that the direct test finds, which shows that its answer came
    // through the gateway's protocol.
    ASSERT_TRUE(listed.count(5)) << form.TestStatusLabel()->text().toStdString();
    EXPECT_TRUE(listed.at(5).contains("SG5030")) << listed.at(5).toStdString();
    EXPECT_TRUE(
        form.TestStatusLabel()->text().contains("LAN") || form.TestStatusLabel()->text().contains("VXI-11"))
        << form.TestStatusLabel()->text().toStdString();
}

// A port nothing listens on: one a server had a moment ago.
int ClosedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = server.serverPort();
    server.close();
    return port;
}

// A refused connection has to end the test like any other outcome: TestEnded arrives, the list
// stays empty, the status names the link that failed and the button can be used again.
TEST_F(GpibInterfaceFormTest, TestConnectionWhereNothingListensEndsWithTheError)
{
    const int port = ClosedPort();
    ASSERT_GT(port, 0);
    const QByteArray number = QByteArray::number(port);
    const struct {
        GpibInterfaceChoice Choice;
        const char* Says;
    } cases[] = {
        { Network(Kind::PrologixNetwork, "127.0.0.1", number.constData()), "Prologix adapter" },
        { Network(Kind::Gateway, "127.0.0.1", number.constData()), "LAN gateway 127.0.0.1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        GpibInterfaceForm form(c.Choice, QString());
        ASSERT_TRUE(RunTest(form));
        EXPECT_EQ(form.ListenerList()->topLevelItemCount(), 0);
        EXPECT_TRUE(form.TestStatusLabel()->text().contains(QString::fromUtf8(c.Says)))
            << form.TestStatusLabel()->text().toStdString();
        EXPECT_TRUE(form.TestButton()->isEnabled());
    }
}

// A gateway that answers every call with an endless reply: the test ends
// with the driver's reason, the window free all along.
TEST_F(GpibInterfaceFormTest, TestConnectionOnAFloodingGatewayEndsWithTheError)
{
    QString error;
    std::unique_ptr<SimStation> sim = SimStation::Load(ShippedDefaultStation(), &error);
    ASSERT_TRUE(sim) << error.toStdString();
    Vxi11Emulator gateway(sim->Driver());
    ASSERT_TRUE(gateway.Listen(0, &error)) << error.toStdString();
    // Switched on once the gateway listens and before the form connects, so the first reply the
    // driver gets is already endless.
    gateway.Flood(true);
    const QByteArray port = QByteArray::number(gateway.Port());
    GpibInterfaceForm form(Network(Kind::Gateway, "127.0.0.1", port.constData()), QString());
    ASSERT_TRUE(RunTest(form));
    EXPECT_EQ(form.ListenerList()->topLevelItemCount(), 0);
    EXPECT_TRUE(form.TestStatusLabel()->text().startsWith("LAN gateway 127.0.0.1"))
        << form.TestStatusLabel()->text().toStdString();
    EXPECT_TRUE(form.TestButton()->isEnabled());
}

// The choice is checked before any connection is tried, so the reason is there as soon as
// StartTest returns and there is no signal to wait for.
TEST_F(GpibInterfaceFormTest, TestConnectionOfAnInvalidChoiceSaysWhyAndStartsNothing)
{
    GpibInterfaceForm form(Serial("ttyUSB0"), QString());
    form.StartTest();
    EXPECT_FALSE(form.Testing());
    EXPECT_TRUE(form.TestStatusLabel()->text().contains("absolute path"));
}

TEST_F(GpibInterfaceFormTest, TestConnectionIsRefusedWhileATestRuns)
{
    GpibInterfaceForm form(Sim(ShippedDefaultStation()), QString());
    bool asked = false;
    // StartTest asks this callback first, and false means that the bus is in use. The flag proves
    // that the refusal came from here and not from an invalid choice.
    form.TestAllowed = [&asked] {
        asked = true;
        return false;
    };
    form.StartTest();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(form.Testing());
    EXPECT_TRUE(form.TestStatusLabel()->text().startsWith("Not while a test runs"));
    EXPECT_EQ(form.ListenerList()->topLevelItemCount(), 0);
}

// A gateway that takes the connection and never answers: the window stays
// free, Cancel ends the test, and closing the window waits for it without
// holding the window's thread.
TEST_F(GpibInterfaceFormTest, AStalledGatewayCanBeCancelledAndTheWindowClosed)
{
    QString error;
    std::unique_ptr<SimStation> sim = SimStation::Load(ShippedDefaultStation(), &error);
    ASSERT_TRUE(sim) << error.toStdString();
    Vxi11Emulator gateway(sim->Driver());
    ASSERT_TRUE(gateway.Listen(0, &error)) << error.toStdString();
    // From now on calls get no answer, so the test cannot end by itself before the checks on the
    // running state below.
    gateway.Stall(true);
    const QByteArray port = QByteArray::number(gateway.Port());

    GpibInterfaceForm form(Network(Kind::Gateway, "127.0.0.1", port.constData()), QString());
    bool ended = false;
    QObject::connect(&form, &GpibInterfaceForm::TestEnded, &form, [&ended] { ended = true; });
    form.StartTest();
    // StartTest returns while the test is still going on. The two buttons swap: a second test
    // cannot be started, and this one can be cancelled.
    EXPECT_TRUE(form.Testing());
    EXPECT_FALSE(form.TestButton()->isEnabled());
    EXPECT_TRUE(form.CancelTestButton()->isEnabled());
    form.CancelTestButton()->click();
    // Cancel is only a request. Its button goes off at once, but the test is over only when
    // TestEnded arrives, and the start button comes back then.
    EXPECT_FALSE(form.CancelTestButton()->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return ended; }, 60.0));
    EXPECT_EQ(form.TestStatusLabel()->text(), "Test cancelled.");
    EXPECT_TRUE(form.TestButton()->isEnabled());

    // Closing while a test runs: the window goes once the test has ended.
    form.show();
    // Reset because the connection made above also serves the second run. Left at true, it would
    // let the wait below end at once.
    ended = false;
    form.StartTest();
    // Closing during a test is put off: the window stays visible with a "Stopping" status, and it
    // goes with the result Rejected once the test has ended. A window that went at once would
    // leave the running test without its owner.
    form.reject();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.TestStatusLabel()->text().startsWith("Stopping"));
    ASSERT_TRUE(PumpUntil([&] { return ended; }, 60.0));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

} // namespace
