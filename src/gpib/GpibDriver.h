#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// The NI-488.2 functions the program uses, as one abstract driver. Backends:
// - the simulated bus: SimBus in sim/ (the simulated station, virtual time);
// - the native library, linux-gpib or NI-488.2, loaded at run time:
//   NativeGpibDriver in gpib/drivers/;
// - a Prologix-style adapter on TCP or a serial device: PrologixDriver in
//   gpib/drivers/ (over PrologixLink);
// - a LAN/GPIB gateway's VXI-11 core channel: Vxi11Driver in gpib/drivers/
//   (over Vxi11Channel and Vxi11Protocol).
// DriverChoice picks one at start-up. Nothing above gpib/ names a backend.

namespace Gpib {

// Status word bits (ibsta).
constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int SRQI = 0x1000;
constexpr int RQS = 0x0800;
constexpr int CMPL = 0x0100;

// Error codes (iberr).
constexpr int EDVR = 0;
constexpr int ECIC = 1;
constexpr int ENOL = 2;
constexpr int EADR = 3;
constexpr int EARG = 4;
constexpr int ESAC = 5;
constexpr int EABO = 6;
constexpr int ENEB = 7;
constexpr int EOIP = 10;
constexpr int ECAP = 11;
constexpr int EFSO = 12;
constexpr int EBUS = 14;
constexpr int ESTB = 15;
constexpr int ESRQ = 16;
constexpr int ETAB = 20;

// Timeout codes.
constexpr int TNONE = 0;
constexpr int T300ms = 10;
constexpr int T1s = 11;
constexpr int T3s = 12;
constexpr int T10s = 13;
constexpr int T30s = 14;
constexpr int T100s = 15;
constexpr int T300s = 16;
constexpr int T1000s = 17;

// Seconds of a timeout code 0-17; 0 for TNONE (wait forever) and bad codes.
double TimeoutSeconds(int code);

// ibask options.
constexpr int IbaPAD = 0x1;
constexpr int IbaSAD = 0x2;
constexpr int IbaTMO = 3;
constexpr int IbaEOT = 0x4;
constexpr int IbaEOSrd = 0xC;
constexpr int IbaEOSchar = 0xF;
// The end-of-string setting's bit that ends a read on the EOS character.
constexpr int EosReadBit = 0x0400;
constexpr int16_t NOADDR = -1;

// What a backend keeps for each device handle, and the ibask view of it.
struct DeviceSettings {
    int Pad = 0;
    int Sad = 0;
    int Tmo = T10s;
    int Eot = 1;
    int Eos = 0;

    // The value of an ibask option; false for an option not kept.
    bool Ask(int option, int* value) const
    {
        switch (option) {
        case IbaPAD:
            *value = Pad;
            return true;
        case IbaSAD:
            *value = Sad;
            return true;
        case IbaTMO:
            *value = Tmo;
            return true;
        case IbaEOT:
            *value = Eot;
            return true;
        case IbaEOSrd:
            *value = (Eos & EosReadBit) ? 1 : 0;
            return true;
        case IbaEOSchar:
            *value = Eos & 0xFF;
            return true;
        default:
            return false;
        }
    }
};

} // namespace Gpib

// Status of the last driver call of the calling thread.
struct GpibStatus {
    int ibsta = 0;
    int iberr = 0;
    long ibcnt = 0;
};

class GpibDriver {
public:
    virtual ~GpibDriver() = default;

    // Human-readable name of the backend, for the caption and messages.
    virtual QString Name() const = 0;
    // True for the simulated station.
    virtual bool IsSimulated() const = 0;
    // What the window caption must say of the bus: empty for a board in the
    // computer, the adapter and where it is for a bus reached through one.
    virtual QString CaptionNote() const { return QString(); }

    virtual void SendIFC(int board) = 0;
    virtual int ibsre(int board, int v) = 0;
    // Fills `result` with the listening primary addresses of `addresses`
    // (ended by NOADDR), at most `limit`; ibcnt holds the count.
    virtual void FindLstn(
        int board, const std::vector<int16_t>& addresses, std::vector<int16_t>& result, int limit)
        = 0;
    virtual int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) = 0;
    virtual int ibpad(int ud, int pad) = 0;
    virtual int ibclr(int ud) = 0;
    virtual int ibrsp(int ud, char* spr) = 0;
    virtual int ibwrt(int ud, const QByteArray& data) = 0;
    // Reads up to maxBytes into `data` (resized to what was read).
    virtual int ibrd(int ud, QByteArray& data, long maxBytes) = 0;
    virtual int ibask(int ud, int option, int* value) = 0;
    virtual int ibtmo(int ud, int tmo) = 0;
    virtual int ibwait(int ud, int mask) = 0;
    virtual int ibloc(int ud) = 0;
    virtual void DevClear(int board, int16_t address) = 0;
    virtual int ibwrtf(int ud, const QString& path) = 0;
    // A file that can't be written sets ERR with EFSO and leaves the
    // system's error number in ibcnt.
    virtual int ibrdf(int ud, const QString& path) = 0;

    // ibsta, iberr and ibcnt of the calling thread's last call.
    virtual GpibStatus Status() const = 0;

    // Why the bus is gone for good (an adapter or gateway that closed the
    // connection, fell silent or talked nonsense), so every call from now on
    // fails at once; empty while it is usable. An error of one call (no
    // listener, a time-out) is no lost bus.
    virtual QString BusLost() const { return QString(); }
};
