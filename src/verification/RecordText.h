#pragma once

#include <QString>

// Names the result records of the verification tests use, so that one
// quantity reads the same in every run and every test.

// The record's channel from a channel label: "CH 1 " -> "CH1", "AUX 2" -> "AUX2".
QString RecordChannel(const QString& channelName);

// A setting as a technician writes it, with the prefix that leaves 1 to 999
// and at most four significant digits: (0.2, "V/div") -> "200 mV/div",
// (1.01, "V/div") -> "1.01 V/div", (5e8, "Hz") -> "500 MHz".
QString SettingText(double value, const QString& unit);
