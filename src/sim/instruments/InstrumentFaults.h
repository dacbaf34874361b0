#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Faults a station file can inject into one instrument, so that a technician
// (and a test) sees what a broken bench does to a verification run.
struct InstrumentFaults {
    bool Missing = false; // not on the bus and powered off
    bool NoAnswer = false; // takes commands but never answers a query
    QString Identification; // replaces the identification answer when not empty
    double LevelError = 0.0; // relative output level error, 0.02 = 2 % high
    double LevelOffset = 0.0; // volts added to a DC output (calibrator)
    double FrequencyError = 0.0; // relative frequency (or time-base) error
    QStringList StuckRelays; // relay codes whose contacts never close

    // Reads the "faults" object of a device; unknown keys and wrong types are
    // errors, reported as "<context>.<key>: problem".
    static bool FromJson(
        const QJsonObject& object, const QString& context, InstrumentFaults* faults, QString* error);
};
