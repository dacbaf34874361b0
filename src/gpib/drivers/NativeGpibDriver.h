#pragma once

#include "gpib/BackendOpening.h"
#include "gpib/GpibDriver.h"

#include <QString>
#include <memory>

// A GPIB driver library loaded at run time: linux-gpib or NI-488.2 for
// Linux. Nothing is linked at build time, so the program starts on machines
// without either and falls back to the simulated station.
class NativeGpibDriver : public GpibDriver {
public:
    enum class Flavour { LinuxGpib, Ni };

    // Error: why nothing usable was loaded, the libraries tried and the
    // reason for each (missing library, missing function, board not usable).
    using LoadResult = BackendOpening<NativeGpibDriver>;

    // The installed library of that family, board `board` (gpibN) opened.
    static LoadResult Open(Flavour flavour, int board = 0);
    // linux-gpib first, then NI-488.2.
    static LoadResult OpenAny();
    // The first of these libraries that loads with a usable board.
    static LoadResult OpenFirst(const QStringList& libraries);
    // All library names of both families, in the order OpenAny tries them.
    static QStringList AllLibraryNames();
    // A library by file name or path, board `board` opened; its family is
    // told by what it exports.
    static LoadResult OpenLibrary(const QString& path, int board = 0);

    // Library file names tried for a family, in order.
    static QStringList LibraryNames(Flavour flavour);

    ~NativeGpibDriver() override;

    Flavour Family() const;
    QString LibraryPath() const;
    // The board index this driver opened; the seam's board 0 is that board.
    int Board() const { return BoardIndex; }

    QString Name() const override;
    bool IsSimulated() const override { return false; }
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
    struct Api;
    NativeGpibDriver(void* handle, std::unique_ptr<Api> api, QString path, int board);
    static LoadResult Load(const QString& path, const Flavour* flavour, int board = 0);
    // The library's board index for the seam's `board`.
    int OnBoard(int board) const { return board == 0 ? BoardIndex : board; }

    void* Handle;
    std::unique_ptr<Api> Fn;
    QString Path;
    int BoardIndex = 0;
};
