#pragma once

#include "gpib/GpibDriver.h"

#include <QString>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

// Passes every call to another driver, records the calls by name and can
// make chosen calls fail instead, so tests reach driver errors that a
// healthy simulated bus never gives.
class FaultDriver : public GpibDriver {
public:
    explicit FaultDriver(GpibDriver& inner);

    // The `skip`+1-th next call of `function` (e.g. "ibrd") does not reach
    // the inner driver and leaves ERR|extra with the given iberr.
    void FailCall(const QString& function, int iberr, int extraStatus = 0, int skip = 0);
    // Names of all calls so far, in order.
    std::vector<QString> Calls() const;
    int CountOf(const QString& function) const;
    void ClearCalls();

    QString Name() const override;
    bool IsSimulated() const override;
    void SendIFC(int board) override;
    int ibsre(int board, int v) override;
    void FindLstn(
        int board, const std::vector<int16_t>& addresses, std::vector<int16_t>& result, int limit) override;
    int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) override;
    int ibpad(int ud, int pad) override;
    int ibclr(int ud) override;
    int ibrsp(int ud, char* spr) override;
    int ibwrt(int ud, const QByteArray& data) override;
    int ibrd(int ud, QByteArray& data, long maxBytes) override;
    int ibask(int ud, int option, int* value) override;
    int ibtmo(int ud, int tmo) override;
    int ibwait(int ud, int mask) override;
    int ibloc(int ud) override;
    void DevClear(int board, int16_t address) override;
    int ibwrtf(int ud, const QString& path) override;
    int ibrdf(int ud, const QString& path) override;
    GpibStatus Status() const override;

private:
    struct Fault {
        int Skip = 0;
        GpibStatus Result;
    };
    // True when the call was failed here (Status then holds the fault).
    bool Intercept(const QString& function);

    GpibDriver& Inner;
    mutable std::mutex Mutex;
    std::map<QString, std::deque<Fault>> Faults;
    std::vector<QString> Log;
    GpibStatus Last;
    bool Overridden = false;
};
