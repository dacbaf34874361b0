#pragma once

#include "gpib/BusBackend.h"

#include <memory>

class SimDevice;
class VirtualClock;

// The simulated GPIB bus: the board at address 0 and up to 30 devices,
// behind the driver seam. Time-outs and transfers run in virtual time.
class SimBus : public BusBackend<Gpib::DeviceSettings> {
public:
    explicit SimBus(VirtualClock& clock);
    ~SimBus() override;

    // Puts a device at a primary address (1-30); replaces any device there.
    void Attach(int address, std::shared_ptr<SimDevice> device);
    void Detach(int address);
    std::shared_ptr<SimDevice> DeviceAt(int address) const;
    VirtualClock& Time() const;

    // GpibDriver
    QString Name() const override;
    bool IsSimulated() const override { return true; }
    void SendIFC(int board) override;
    int ibsre(int board, int v) override;
    int ibpad(int ud, int pad) override;
    int ibclr(int ud) override;
    int ibrsp(int ud, char* spr) override;
    int ibwrt(int ud, const QByteArray& data) override;
    int ibrd(int ud, QByteArray& data, long maxBytes) override;
    int ibwait(int ud, int mask) override;
    int ibloc(int ud) override;
    void DevClear(int board, int16_t address) override;
    int ibwrtf(int ud, const QString& path) override;
    int ibrdf(int ud, const QString& path) override;

private:
    bool ProbeListener(int pad, int sad, bool* listens) override;

    struct Impl;
    std::unique_ptr<Impl> D;
};
