/*
 * Holds what the start-up search found, as a device handle, type number and name per role. Handle
 * 0 marks an empty role; test the handle and not the name, since some searches set a default name
 * anyway.
 */
#pragma once

#include <QString>
#include <cstdint>

// The instrument roles found at start-up and the auto-mode decision.
struct InstrumentState {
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

    // 0 manual, -1 automatic, 1/2/3 partial.
    int16_t AutoMode = 0;
};
