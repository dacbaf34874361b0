/*
 * Checks how the searches assign the devices on a bus to the roles in the program state, and how
 * the switch wiring file is read or refused. Scripted devices give fixed answers; a test adds
 * them, writes a wiring file if it needs one, starts the bus and then searches. Tests of a single
 * role call FindScope and then that role's search, while SearchAll runs the complete sequence. A
 * handle of 0 means that the role is empty. Tests that compare several bus setups build a new
 * bench for each.
 */
#include "instruments/InstrumentDiscovery.h"

#include "core/ProgramEnd.h"
#include "scope/ScopeIdentity.h"
#include "support/DiscoveryFixture.h"
#include "support/WholeFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A bus with a scope at address 1, searched as at start-up.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Station.isValid());
        Bench.Ctx.State.StationFolder = Station.path();
        // The scope is attached but the bus is not started yet, so a test can still add its
        // instruments.
        Bench.AddScope(1, "754D");
    }

    void SearchAll()
    {
        // Instruments and the wiring file must be in place before this call, since the searches
        // run once over what is there.
        Bench.InitBus();
        FindScopeAndInstruments(Bench.Ctx);
    }

    // An AT 5010, an SG 5030, a CG 5011, a Fluke 5100 and two SI 5020 at
    // addresses 2 to 7.
    void AddFullInstrumentSet()
    {
        Bench.AddDevice(2, "ID TEKTRONIX,AT5010,V81.1");
        Bench.AddDevice(3, "ID TEKTRONIX,SG5030,V81.1");
        Bench.AddDevice(4, "ID TEKTRONIX,CG5011,V81.1");
        // The calibrator is recognised by exactly this answer, not by a maker and model text like
        // its neighbours.
        Bench.AddDevice(5, "0.");
        Bench.AddDevice(6, "ID TEKTRONIX,SI5020,V81.1");
        Bench.AddDevice(7, "ID TEKTRONIX,SI5020,V81.1");
    }

    void WriteSwitchConfig(const QByteArray& content = "CH1:A1\nCALIB:C2B3\n")
    {
        EXPECT_TRUE(WriteAll(Station.path() + "/SI5020.cfg", content));
    }

    QTemporaryDir Station;
    DiscoveryFixture Bench;
};

TEST_F(Discovery, AFullStationFillsEveryRole)
{
    AddFullInstrumentSet();
    // The content combines a carriage return with line feed, a semicolon already present, an empty
    // line and a last line without an end. Three entries must come out, each with exactly one
    // semicolon.
    WriteSwitchConfig("CH1:A1\r\nCALIB:C2B3;\n\nSG:D4");

    SearchAll();

    const auto& s = Bench.Ctx.State;
    EXPECT_NE(s.ATDevice, 0);
    EXPECT_EQ(s.ATType, 5010);
    EXPECT_EQ(s.ATName, QStringLiteral("AT 5010"));
    // The only AT 5010 takes the attenuator role. The PG 509 role needs a second one and stays
    // empty here.
    EXPECT_EQ(s.PGDevice, 0);
    EXPECT_TRUE(s.PGName.isEmpty());
    EXPECT_NE(s.SGDevice, 0);
    EXPECT_EQ(s.SGType, 5030);
    EXPECT_EQ(s.SGName, QStringLiteral("SG 5030"));
    EXPECT_NE(s.CGDevice, 0);
    EXPECT_EQ(s.CGType, 5011);
    EXPECT_EQ(s.CGName, QStringLiteral("CG 5011"));
    EXPECT_NE(s.CalibratorDevice, 0);
    EXPECT_EQ(s.CalibratorType, 5100);
    EXPECT_EQ(s.CalibratorName, QStringLiteral("Fluke 5100A/B"));
    EXPECT_NE(s.SwitchDevice, 0);
    EXPECT_NE(s.SwitchDevice2, 0);
    EXPECT_NE(s.SwitchDevice, s.SwitchDevice2);
    EXPECT_EQ(s.SwitchType, 5020);
    EXPECT_EQ(s.SwitchName, QStringLiteral("SI 5020"));
    // Every line ends with ";"; line ends of any kind, empty lines add nothing.
    EXPECT_EQ(s.SwitchConfig, QStringLiteral("CH1:A1;CALIB:C2B3;SG:D4;"));
    // Element 0 is 0 when each device has found a role; with one generator left over it reads 1,
    // as the SME test below shows.
    EXPECT_EQ(s.UnclaimedListeners[0], 0);
    EXPECT_TRUE(Bench.Test.Op.Messages().empty());
}

TEST_F(Discovery, AnEmptyStationLeavesEveryRoleEmptyWithItsDefaultNames)
{
    SearchAll();
    const auto& s = Bench.Ctx.State;
    for (int16_t device : { s.ATDevice, s.PGDevice, s.SGDevice, s.CGDevice, s.CalibratorDevice,
             s.SwitchDevice, s.SwitchDevice2 })
        EXPECT_EQ(device, 0);
    // The generator and the calibrator get a generic name when absent, while the other names
    // checked here are empty. Whether a role is filled must therefore be judged by its handle and
    // not by its name.
    EXPECT_EQ(s.SGName, QStringLiteral("Signal Generator"));
    EXPECT_EQ(s.SGType, 0);
    EXPECT_EQ(s.CalibratorName, QStringLiteral("Calibrator"));
    EXPECT_EQ(s.CalibratorType, 0);
    EXPECT_TRUE(s.ATName.isEmpty());
    EXPECT_TRUE(s.CGName.isEmpty());
    EXPECT_TRUE(s.SwitchName.isEmpty());
    EXPECT_TRUE(Bench.Test.Op.Messages().empty());
}

TEST_F(Discovery, SignalGeneratorKinds)
{
    // For an SME the type is the model digit times 1000: SME03 gives 3000 and SME06 gives 6000. A
    // Fluke takes type and name from its answer to a second query: 6062A gives 6062. 99999X is
    // held at 32767, the largest 16-bit value, where wrapping would give 99999 - 131072 = -31073.
    const struct {
        const char* Label;
        QByteArray Id;
        QByteArray IdQuery; // answer to "ID??", for the Fluke generators
        int Type;
        const char* Name;
    } cases[] = {
        { "SME03", "ROHDE&SCHWARZ,SME03,831.0104.53,1.23", "", 3000, "R&S SME03" },
        { "SME06", "ROHDE&SCHWARZ,SME06,831.0104.60,1.23", "", 6000, "R&S SME06" },
        { "Fluke", "6062A,FLUKE", "6062A", 6062, "Fluke 6062A" },
        // An absurd number does not wrap round into another type.
        { "Fluke out of range", "6062A,FLUKE", "99999X", 32767, "Fluke 99999X" },
        { "SG5030", "ID TEKTRONIX,SG5030,V81.1", "", 5030, "SG 5030" },
    };
    for (const auto& c : cases) {
        DiscoveryFixture bench;
        bench.AddScope(1, "754D");
        auto generator = bench.AddDevice(9, c.Id);
        if (!c.IdQuery.isEmpty())
            generator->Reply("ID??", c.IdQuery + "\r\n");
        bench.InitBus();
        // The scope is found first, as in the complete search, and then the generator search runs
        // alone.
        FindScope(bench.Ctx);
        FindSignalGenerator(bench.Ctx);
        EXPECT_NE(bench.Ctx.State.SGDevice, 0) << c.Label;
        EXPECT_EQ(bench.Ctx.State.SGType, c.Type) << c.Label;
        EXPECT_EQ(bench.Ctx.State.SGName, QString::fromLatin1(c.Name)) << c.Label;
    }
}

TEST_F(Discovery, AnSmeIsPreferredAndTheOtherGeneratorStaysUnclaimed)
{
    // The SG 5030 sits at the lower address, so a choice by address order would take it; the SME
    // is taken all the same.
    Bench.AddDevice(2, "ID TEKTRONIX,SG5030,V81.1");
    Bench.AddDevice(3, "ROHDE&SCHWARZ,SME02,831.0104.52,1.23");
    SearchAll();
    EXPECT_EQ(Bench.Ctx.State.SGName, QStringLiteral("R&S SME02"));
    EXPECT_EQ(Bench.Ctx.State.SGType, 2000);
    EXPECT_EQ(Bench.Ctx.State.UnclaimedListeners[0], 1);
}

TEST_F(Discovery, TheSecondAttenuatorIsThePg509)
{
    // Both devices answer alike, so the identification cannot tell them apart. The role, type and
    // name of the PG 509 come from being the second one, and the digits 5010 in its answer are not
    // used for it.
    Bench.AddDevice(2, "ID TEKTRONIX,AT5010,V81.1");
    Bench.AddDevice(3, "ID TEKTRONIX,AT5010,V81.1");
    SearchAll();
    const auto& s = Bench.Ctx.State;
    EXPECT_NE(s.ATDevice, 0);
    EXPECT_NE(s.PGDevice, 0);
    EXPECT_NE(s.ATDevice, s.PGDevice);
    EXPECT_EQ(s.PGType, 509);
    EXPECT_EQ(s.PGName, QStringLiteral("PG 509"));
}

TEST_F(Discovery, CalibrationGeneratorTypeFromItsIdentification)
{
    // Taken with the CG 5011 of the full station, this shows that type and name follow the digits
    // in the answer instead of being fixed.
    Bench.AddDevice(4, "ID TEKTRONIX,CG5001,V79.1");
    SearchAll();
    EXPECT_EQ(Bench.Ctx.State.CGType, 5001);
    EXPECT_EQ(Bench.Ctx.State.CGName, QStringLiteral("CG 5001"));
}

TEST_F(Discovery, TheCalibratorMustAnswerExactlyZeroPoint)
{
    // The answer is compared as a whole. "10." ends in "0." and "0.0" begins with it, so either
    // would pass a search for part of the text.
    const struct {
        QByteArray Answer;
        bool Found;
    } cases[] = { { "0.", true }, { "10.", false }, { "0.0", false }, { "0", false } };
    for (const auto& c : cases) {
        DiscoveryFixture bench;
        bench.AddScope(1, "754D");
        bench.AddDevice(5, c.Answer);
        bench.InitBus();
        FindScope(bench.Ctx);
        FindCalibrator(bench.Ctx);
        EXPECT_EQ(bench.Ctx.State.CalibratorDevice != 0, c.Found) << c.Answer.constData();
        EXPECT_EQ(bench.Ctx.State.CalibratorName,
            c.Found ? QStringLiteral("Fluke 5100A/B") : QStringLiteral("Calibrator"));
    }
}

TEST_F(Discovery, SwitchUnitsAndTheirConfiguration)
{
    const QByteArray si5020 = "ID TEKTRONIX,SI5020,V81.1";
    const QByteArray si5010 = "ID TEKTRONIX,SI5010,V81.1";
    // SI 5020 units count as a pair and need the wiring file; if either is lacking, handles, type
    // and name all stay empty. An SI 5010 works alone and without a file, and it takes the role
    // when the other unit is an unpaired SI 5020. No case shows a message, so an empty role is the
    // only sign that units were passed over.
    const struct {
        const char* Label;
        std::vector<QByteArray> Units;
        bool ConfigFile;
        bool First;
        bool Second;
        int Type;
        const char* Name;
    } cases[] = {
        { "pair with file", { si5020, si5020 }, true, true, true, 5020, "SI 5020" },
        { "pair without file", { si5020, si5020 }, false, false, false, 0, "" },
        { "single SI 5020", { si5020 }, true, false, false, 0, "" },
        { "single SI 5020 and an SI 5010", { si5020, si5010 }, true, true, false, 5010, "SI 5010" },
        { "SI 5010", { si5010 }, false, true, false, 5010, "SI 5010" },
    };
    for (const auto& c : cases) {
        QTemporaryDir station;
        DiscoveryFixture bench;
        bench.Ctx.State.StationFolder = station.path();
        if (c.ConfigFile) {
            EXPECT_TRUE(WriteAll(station.path() + "/SI5020.cfg", "CH1:A1\n"));
        }
        bench.AddScope(1, "754D");
        int address = 10;
        for (const QByteArray& id : c.Units)
            bench.AddDevice(address++, id);
        bench.InitBus();
        FindScope(bench.Ctx);
        FindSwitch(bench.Ctx);
        const auto& s = bench.Ctx.State;
        EXPECT_EQ(s.SwitchDevice != 0, c.First) << c.Label;
        EXPECT_EQ(s.SwitchDevice2 != 0, c.Second) << c.Label;
        EXPECT_EQ(s.SwitchType, c.Type) << c.Label;
        EXPECT_EQ(s.SwitchName, QString::fromLatin1(c.Name)) << c.Label;
        EXPECT_TRUE(bench.Test.Op.Messages().empty()) << c.Label;
    }
}

TEST_F(Discovery, SwitchConfigurationLinesEndWithASemicolonAndAreJoined)
{
    const struct {
        const char* Label;
        QByteArray Content;
        const char* Config;
    } cases[] = {
        { "line feeds", "CH1:A1\nCALIB:C2B3\n", "CH1:A1;CALIB:C2B3;" },
        { "semicolons kept", "CH1:A1;\nCALIB:C2B3;\n", "CH1:A1;CALIB:C2B3;" },
        { "no final line end", "CH1:A1\nCALIB:C2B3", "CH1:A1;CALIB:C2B3;" },
        { "carriage return and line feed", "CH1:A1\r\nCALIB:C2B3\r\n", "CH1:A1;CALIB:C2B3;" },
        // A lone carriage return ends a line as well.
        { "carriage returns only", "CH1:A1\rCALIB:C2B3\rSG:D4", "CH1:A1;CALIB:C2B3;SG:D4;" },
        { "empty lines add nothing", "\nCH1:A1\n\n\r\nCALIB:C2B3\n\n", "CH1:A1;CALIB:C2B3;" },
        { "empty file", "", "" },
    };
    for (const auto& c : cases) {
        WriteSwitchConfig(c.Content);
        // The old text shows that a successful read replaces the string and does not append to it.
        // That includes the empty file, which counts as a success and yields an empty string.
        QString config = QStringLiteral("stale");
        ASSERT_TRUE(ReadSwitchConfig(Station.path() + "/SI5020.cfg", config)) << c.Label;
        EXPECT_EQ(config, QString::fromLatin1(c.Config)) << c.Label;
    }
    // A missing file differs from an empty one in two ways: the result is false, and the caller's
    // text stays as it was.
    QString config = QStringLiteral("kept");
    EXPECT_FALSE(ReadSwitchConfig(Station.path() + "/missing.cfg", config));
    EXPECT_EQ(config, QStringLiteral("kept"));
}

// The wiring is a few dozen short lines: a device or a file far larger is
// refused with its reason, not read without end.
TEST_F(Discovery, WhatCannotBeASwitchConfigurationIsRefusedUnread)
{
    const QString padded = Station.path() + "/padded.cfg";
    // 7 bytes plus 1024 * 1024 is just over the limit. The padding consists of empty lines, which
    // would add nothing to the result, so the size alone causes the refusal.
    EXPECT_TRUE(WriteAll(padded, QByteArray("CH1:A1\n") + QByteArray(1024 * 1024, '\n')));
    const QString huge = Station.path() + "/huge.cfg";
    {
        QFile file(huge);
        // The surrounding block closes the file before it is read below. The size is 8 GiB, and
        // the LL suffix is needed because 8 << 30 does not fit a 32-bit int.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(8LL << 30)); // sparse: nothing is written
    }
    // /dev/zero delivers bytes without end and has no length to compare with the limit, so it must
    // be refused by its kind, before any size check could help.
    const struct {
        QString Path;
        const char* Reason;
    } cases[] = {
        { QStringLiteral("/dev/zero"), "not a regular file" },
        { padded, "larger than 1 MB" },
        { huge, "larger than 1 MB" },
    };
    for (const auto& c : cases) {
        QString config = QStringLiteral("kept");
        QString why;
        // The reason is returned through an optional third argument; the test above calls without
        // it.
        EXPECT_FALSE(ReadSwitchConfig(c.Path, config, &why)) << c.Reason;
        EXPECT_EQ(config, QStringLiteral("kept"));
        EXPECT_TRUE(why.contains(QLatin1String(c.Reason))) << why.toStdString();
    }
}

TEST_F(Discovery, SwitchConfigurationEntriesThatAreNoRelayCodesAreRefusedWhenRead)
{
    // Relay codes are a letter and a digit, written one after the other without separators. A line
    // with anything else is dropped as a whole and reported by the text before its colon, or by
    // the entire line if it has none, as with "noise". The good lines around it are kept in file
    // order.
    const struct {
        const char* Label;
        QByteArray Content;
        const char* Config; // what the switch keeps
        QStringList Refused; // names reported, in file order
    } cases[] = {
        { "all relay codes", "CH1:A1A2\nCALIB:B1\nSG:C2D9\nCG:B0\n", "CH1:A1A2;CALIB:B1;SG:C2D9;CG:B0;", {} },
        // The two faults seen on a real station: a healthy scope then failed
        // every DC Gain line without a word about the configuration.
        { "a comma for a code", "CH1:A1\nCALIB:1,\n", "CH1:A1;", { "CALIB" } },
        { "two letters for a code", "CH1:A1\nCALIB:AB\n", "CH1:A1;", { "CALIB" } },
        { "several bad lines", "CH1:A1\nCH2:A\nCALIB:B1\nSG:Z5\nCG:\nnoise\n", "CH1:A1;CALIB:B1;",
            { "CH2", "SG", "CG", "noise" } },
        // A lower-case name is never found by a path, yet its relays are fine.
        { "lower-case name kept", "ch1:A1\n", "ch1:A1;", {} },
    };
    const QByteArray si5020 = "ID TEKTRONIX,SI5020,V81.1";
    for (const auto& c : cases) {
        // Adds the label to any failure in the rest of the loop body, which is why the checks
        // below do not carry it themselves.
        SCOPED_TRACE(c.Label);
        QTemporaryDir station;
        DiscoveryFixture bench;
        bench.Ctx.State.StationFolder = station.path();
        EXPECT_TRUE(WriteAll(station.path() + "/SI5020.cfg", c.Content));
        bench.AddScope(1, "754D");
        bench.AddDevice(10, si5020);
        bench.AddDevice(11, si5020);
        bench.InitBus();
        FindScope(bench.Ctx);
        FindSwitch(bench.Ctx);
        const auto& s = bench.Ctx.State;
        // Refused lines do not cost the pair its role: the type is 5020 even when four entries are
        // dropped.
        EXPECT_EQ(s.SwitchType, 5020);
        EXPECT_EQ(s.SwitchConfig, QString::fromLatin1(c.Config));
        QStringList reported;
        // There is one message for each refused line, so comparing the lists finds one that is
        // lost, repeated or out of order.
        for (const auto& m : bench.Test.Op.Messages()) {
            EXPECT_EQ(m.Style, 16);
            EXPECT_EQ(m.Title, QStringLiteral("Command Error"));
            reported << m.Text;
        }
        QStringList expected;
        for (const QString& name : c.Refused)
            expected << QStringLiteral("SI 5020 Unsupported command: ") + name;
        EXPECT_EQ(reported, expected);
    }
}

TEST_F(Discovery, TwoSi5020WithoutTheirConfigurationOfferNoAutoMode)
{
    // The wiring file is not written here, and that is all this station lacks for automatic mode.
    AddFullInstrumentSet();
    SearchAll();
    // The model must be known before the decision, which uses it to tell whether the generator
    // suits the scope.
    IdentifyScope(Bench.Ctx);

    DecideAutoMode(Bench.Ctx);

    EXPECT_EQ(Bench.Ctx.State.SwitchDevice, 0);
    EXPECT_EQ(Bench.Ctx.State.AutoMode, 0);
    // Silence is right for a 754D. A 1 GHz model with this SG 5030 would still have drawn the
    // warning about the generator.
    EXPECT_TRUE(Bench.Test.Op.Messages().empty());
}

} // namespace
