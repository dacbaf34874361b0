#pragma once

#include "sim/Signal.h"
#include "sim/SimDevice.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

// The simulated TDS oscilloscope on the simulated bus. It speaks the scope's
// command language, keeps the settings each command makes, and measures what
// the station's signal network puts on its inputs through a model of its
// channels, time base and trigger systems. Faults injected from the station
// file change that model, never the answers directly. The command vocabulary
// and the fault keys are documented in src/sim/scope/README.md.
class SimScope : public SimDevice, public SignalSource, public SignalLoad {
public:
    // Builds a scope from the station file's scope section:
    //   "model"    (text, required)  e.g. "754D"; a catalogue model or one of
    //              UnsupportedModels()
    //   "firmware" (text, optional)  e.g. "v4.2e"
    //   "serial"   (text, optional)  e.g. "B030000"
    //   "acqBoardId" (integer, optional)  answer to ACQBRDID?
    //   "noiseSeed"  (integer, optional)  seed of the repeatable noise
    //   "noise"      (bool, optional)     false: a noiseless scope
    //   "faults"   (object, optional)     see README.md
    // The network must outlive the scope. Returns null and sets *error to a
    // text naming the offending key when the section is not valid.
    static std::shared_ptr<SimScope> Create(
        const QJsonObject& scopeSection, const SignalNetwork& network, QString* error);
    ~SimScope() override;

    // Models the simulator knows: the supported catalogue, and TDS models
    // the program must refuse.
    static QStringList SupportedModels();
    static QStringList UnsupportedModels();

    const QString& Model() const;
    const QString& Firmware() const;
    const QString& Serial() const;

    // SignalLoad: what each input presents to the cable (IMP FIF or MEG).
    double InputImpedance(const QString& input) const override;

    // SimDevice
    void Write(const QByteArray& message) override;
    uint8_t SerialPoll() override;
    uint8_t PeekStatus() const override;
    void DeviceClear() override;

    // SignalSource: "PROBECOMP", "SIGOUT", "MAINTR", "DELTR".
    Signal OutputSignal(const QString& port) const override;

    struct Impl;

private:
    explicit SimScope(const QString& name);
    std::unique_ptr<Impl> D;
};
