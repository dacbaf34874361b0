#pragma once

#include "core/SGState.h"

#include <QString>
#include <array>
#include <cstdint>

// SGType of the SG 5030; the other generators' types are their model numbers.
inline constexpr int16_t Sg5030Type = 5030;

// How far the station runs the tests by itself: the values of AutoMode.
// The partial modes name what the operator sets by hand: the bandwidth
// generator (no compensation table, or a generator short of 1 GHz), the
// delay between channels (no skew table), or both.
enum AutoModeCode : int16_t {
    ManualMode = 0,
    FullAutoMode = -1,
    BandwidthByHand = 1,
    DelayByHand = 2,
    BandwidthAndDelayByHand = 3,
};

// The instrument roles found at start-up and the auto-mode decision.
struct InstrumentState : SGState {
    int16_t SGDevice = 0;
    int16_t SGType = 0;
    QString SGName;

    int16_t CGDevice = 0;
    int16_t CGType = 0;
    QString CGName;

    int16_t CalibratorDevice = 0;
    int16_t CalibratorType = 0;
    QString CalibratorName;

    int16_t SwitchDevice = 0;
    int16_t SwitchDevice2 = 0;
    int16_t SwitchType = 0;
    QString SwitchName;
    QString SwitchConfig;

    int16_t ATDevice = 0;
    int16_t ATType = 0;
    QString ATName;

    int16_t PGDevice = 0;
    int16_t PGType = 0;
    QString PGName;

    // An AutoModeCode.
    int16_t AutoMode = ManualMode;

    bool SgIs5030() const { return SGType == Sg5030Type; }
    // The bandwidth and trigger sensitivity tests take a generator set by hand.
    bool BandwidthSetByHand() const
    {
        return AutoMode == BandwidthByHand || AutoMode == BandwidthAndDelayByHand;
    }

    // Folder of the station files (switch configuration, compensation
    // tables); filled by the program from its settings.
    QString StationFolder;
    QString SkewFileName = QStringLiteral("SysSkew.dat");
    // Generator setting (V pp) per frequency row: CompTable[column][row],
    // row 0 the reference frequency, row k + 1 near k x 50 MHz.
    std::array<std::array<float, 22>, 2> CompTable {};
    // Fixed delays between the station's channel cables, SkewTable[row][column]
    // with rows and columns 1 to 4 (index 0 unused).
    std::array<std::array<float, 5>, 5> SkewTable {};
};
