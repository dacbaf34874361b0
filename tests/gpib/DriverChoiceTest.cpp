/*
 * Checks how the GPIB driver setting is found and turned into a driver. The text comes from
 * VERISCOPE_GPIB, else the stored setting, else "auto"; ChooseDriver then answers with the
 * simulated station, a loaded native library, or a refusal that carries its reason. The candidate
 * libraries are passed in by the caller, so the tests can mix loadable test libraries with paths
 * that do not exist. The test that changes the environment does so through a guard object that
 * puts the old value back.
 */
#include "gpib/DriverChoice.h"

#include "gpib/drivers/NativeGpibDriver.h"

#include <QSettings>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Sets or clears VERISCOPE_GPIB for one test and restores it afterwards.
class Environment {
public:
    explicit Environment(const QByteArray& value)
        : Had(qEnvironmentVariableIsSet("VERISCOPE_GPIB"))
        , Old(qgetenv("VERISCOPE_GPIB"))
    {
        // Null and empty differ here: a null array unsets the variable, while "" leaves it set to
        // an empty value. The old state is already saved by the initializers above.
        if (value.isNull())
            qunsetenv("VERISCOPE_GPIB");
        else
            qputenv("VERISCOPE_GPIB", value);
    }
    ~Environment()
    {
        // Had is kept apart from Old because qgetenv gives an empty array both for an unset
        // variable and for one set to nothing.
        if (Had)
            qputenv("VERISCOPE_GPIB", Old);
        else
            qunsetenv("VERISCOPE_GPIB");
    }

private:
    bool Had;
    QByteArray Old;
};

struct Effective {
    QByteArray Env; // null: unset
    QString Stored;
    QString Value;
    QString Source;
};

TEST(DriverChoice, EnvironmentOverridesTheSettingWhichOverridesAuto)
{
    // A blank value at one level falls through to the next. In the fourth row the variable is set
    // but empty, so the stored " linux-gpib " decides and comes back trimmed, with the setting
    // named as its source.
    const Effective cases[] = {
        { QByteArray(), "", "auto", "default" },
        { QByteArray(), "sim", "sim", "setting GpibDriver" },
        { "ni", "sim", "ni", "VERISCOPE_GPIB" },
        { "", " linux-gpib ", "linux-gpib", "setting GpibDriver" },
        { "  ", "", "auto", "default" },
        { "/opt/gpib/lib.so", "sim", "/opt/gpib/lib.so", "VERISCOPE_GPIB" },
    };
    for (const Effective& c : cases) {
        // Lives for one pass of the loop, so each row starts from the environment the test was
        // started with.
        Environment env(c.Env);
        QString source;
        EXPECT_EQ(EffectiveDriverSetting(c.Stored, &source), c.Value) << c.Stored.toStdString();
        EXPECT_EQ(source, c.Source) << c.Stored.toStdString();
    }
}

TEST(DriverChoice, ReadsTheStoredValueFromTheSettingsGroup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("Veriscope PV.ini");
    {
        // The inner block destroys the writer, which flushes the file before the second QSettings
        // reads it.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("Settings/GpibDriver", "linux-gpib");
        settings.setValue("GpibDriver", "ni"); // outside the group: not ours
    }
    QSettings settings(file, QSettings::IniFormat);
    EXPECT_EQ(StoredDriverSetting(settings), "linux-gpib");
}

struct BoardCase {
    const char* Value;
    bool Native;
    bool Ni;
    int Board;
};

// Board -1 marks a value that names a native family but has a bad index, so it can be refused
// instead of falling back to board 0. The digits are read as decimal: "ni:07" is board 7, while
// "ni:0x1" and "ni:+1" give -1.
TEST(DriverChoice, ReadsTheBoardIndexOfTheNativeFamilies)
{
    const BoardCase cases[] = {
        // Stored settings without an index mean board 0.
        { "linux-gpib", true, false, 0 },
        { "ni", true, true, 0 },
        { " NI ", true, true, 0 },
        { "linux-gpib:0", true, false, 0 },
        { "linux-gpib:1", true, false, 1 },
        { "ni:3", true, true, 3 },
        { "Linux-GPIB:15", true, false, 15 },
        { "ni:07", true, true, 7 },
        // Named the family, but no board index 0-15 after the colon.
        { "linux-gpib:16", true, false, -1 },
        { "linux-gpib:", true, false, -1 },
        { "ni:-1", true, true, -1 },
        { "ni:+1", true, true, -1 },
        { "ni: 1", true, true, -1 },
        { "ni:1x", true, true, -1 },
        { "ni:0x1", true, true, -1 },
        { "linux-gpib:100", true, false, -1 },
        // Other forms.
        { "linux-gpibx", false, false, 0 },
        { "nix:1", false, false, 0 },
        { "sim", false, false, 0 },
        { "/usr/lib/libgpib.so.0", false, false, 0 },
        { "prologix:ni", false, false, 0 },
    };
    for (const BoardCase& c : cases) {
        const NativeBoardValue parsed = ParseNativeBoard(c.Value);
        EXPECT_EQ(parsed.Native, c.Native) << c.Value;
        // Ni and Board carry no meaning for other forms, so they are not compared.
        if (!c.Native)
            continue;
        EXPECT_EQ(parsed.Ni, c.Ni) << c.Value;
        EXPECT_EQ(parsed.Board, c.Board) << c.Value;
    }
}

TEST(DriverChoice, ABadBoardIndexIsRefusedWithTheReason)
{
    for (const QString value : { "linux-gpib:16", "ni:x" }) {
        // A loadable library is on offer, so the refusal must come from the index and not from a
        // failed search.
        const DriverChoice choice = ChooseDriver(value, { GPIB_TESTLIB_LINUX });
        EXPECT_EQ(choice.Use, DriverChoice::Kind::Unavailable) << value.toStdString();
        EXPECT_TRUE(choice.Message.contains("board index must be a whole number from 0 to 15"))
            << choice.Message.toStdString();
        EXPECT_TRUE(choice.Message.startsWith(value)) << choice.Message.toStdString();
    }
}

TEST(DriverChoice, SimInAnyCaseIsTheSimulatedStation)
{
    for (const QString value : { "sim", "SIM", " Sim " }) {
        // The library offered here would load, which shows that "sim" wins without looking at the
        // candidates.
        const DriverChoice choice = ChooseDriver(value, { GPIB_TESTLIB_LINUX });
        EXPECT_EQ(choice.Use, DriverChoice::Kind::Simulated) << value.toStdString();
        EXPECT_FALSE(choice.Driver);
        EXPECT_TRUE(choice.Message.isEmpty());
    }
}

TEST(DriverChoice, AutoTakesTheFirstLibraryThatLoadsElseTheSimulatedStation)
{
    // The first path does not exist, so the search has to go on to the second; the driver's name
    // tells which library was taken.
    DriverChoice found = ChooseDriver("auto", { "/nonexistent/libgpib.so.0", GPIB_TESTLIB_NI });
    ASSERT_EQ(found.Use, DriverChoice::Kind::Native) << found.Message.toStdString();
    ASSERT_TRUE(found.Driver);
    EXPECT_TRUE(found.Driver->Name().contains(GPIB_TESTLIB_NI));

    // An empty value behaves as "auto" and is reported as such. Falling back to simulation is no
    // refusal, but the message still has to name both paths that were tried.
    const DriverChoice none = ChooseDriver("", { "/nonexistent/libgpib.so.0", "/nonexistent/libni4882.so" });
    EXPECT_EQ(none.Use, DriverChoice::Kind::Simulated);
    EXPECT_EQ(none.Value, "auto");
    EXPECT_TRUE(none.Message.contains("/nonexistent/libgpib.so.0")) << none.Message.toStdString();
    EXPECT_TRUE(none.Message.contains("/nonexistent/libni4882.so")) << none.Message.toStdString();
}

TEST(DriverChoice, ALibraryPathIsLoadedOrRefusedWithTheReason)
{
    // With no candidates at all, the path itself must be what gets loaded.
    DriverChoice loaded = ChooseDriver(GPIB_TESTLIB_LINUX, {});
    ASSERT_EQ(loaded.Use, DriverChoice::Kind::Native) << loaded.Message.toStdString();
    EXPECT_FALSE(loaded.Driver->IsSimulated());

    // A path given by name is not replaced by another library, even though the candidate list
    // holds one that loads.
    const DriverChoice missing = ChooseDriver("/nonexistent/libgpib.so.0", { GPIB_TESTLIB_LINUX });
    EXPECT_EQ(missing.Use, DriverChoice::Kind::Unavailable);
    EXPECT_FALSE(missing.Driver);
    EXPECT_TRUE(missing.Message.contains("/nonexistent/libgpib.so.0"));

    // Relative paths depend on the current folder and are not loaded.
    const DriverChoice relative = ChooseDriver("./libgpib.so.0", { GPIB_TESTLIB_LINUX });
    EXPECT_EQ(relative.Use, DriverChoice::Kind::Unavailable);
    EXPECT_TRUE(relative.Message.contains("absolute path"));
}

TEST(DriverChoice, ANamedFamilyThatIsNotInstalledIsUnavailableAndNamesItsLibraries)
{
    struct Family {
        const char* Value;
        NativeGpibDriver::Flavour Flavour;
    };
    for (const Family& f : { Family { "linux-gpib", NativeGpibDriver::Flavour::LinuxGpib },
             Family { "NI", NativeGpibDriver::Flavour::Ni } }) {
        // The empty candidate list does not matter for a named family: it looks for its own
        // library names, so the result depends on what this machine has installed.
        const DriverChoice choice = ChooseDriver(f.Value, {});
        if (choice.Use == DriverChoice::Kind::Native)
            continue; // installed on this machine
        EXPECT_EQ(choice.Use, DriverChoice::Kind::Unavailable) << f.Value;
        for (const QString& name : NativeGpibDriver::LibraryNames(f.Flavour))
            EXPECT_TRUE(choice.Message.contains(name)) << choice.Message.toStdString();
    }
}

} // namespace
