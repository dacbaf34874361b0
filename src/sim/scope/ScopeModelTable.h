#pragma once

#include <QString>
#include <QStringList>

// What the simulator needs to know about one TDS model: its identity and the
// characteristics its healthy hardware has. The required figures come from the
// scope's published specifications; a healthy simulated unit beats each of
// them with margin.
struct SimModelInfo {
    QString Model; // "754D"
    int ClassCode = 0; // catalogue class (522, 540, ...); 0 for models the program refuses
    bool Supported = true; // in the program's catalogue
    // Inputs 3 and 4 are the reduced auxiliary inputs of the 520/520A/524A
    // (100 mV/div to 10 V/div, full bandwidth only at 500 MHz).
    bool ReducedAux = false;
    // Specified analog bandwidth in MHz at 1, 2, 5 and >= 10 mV/div.
    double RequiredBandwidthMHz[4] = { 500, 500, 500, 500 };
    // Time from the main trigger to the start of the delayed sweep that the
    // delay counter does not show (the later models add 16 ns).
    double DelayLatency = 0.0;
    // SIGNAL OUT gain into 1 Mohm, volts per division of channel 3.
    double SignalOutPerDivision = 0.020;
    // Series digit (5, 6, 7) for the noise and trigger figures.
    int Series = 7;
};

// The model entry, or null when the simulator does not know the model text
// (matched exactly, letter case included).
const SimModelInfo* FindSimModel(const QString& model);
QStringList SimSupportedModels();
QStringList SimUnsupportedModels();
