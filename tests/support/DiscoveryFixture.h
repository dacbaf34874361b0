#pragma once

#include "sim/SimBus.h"
#include "support/RecordingHost.h"
#include "support/TestContext.h"
#include "support/TestDevices.h"

#include <QByteArray>
#include <QString>
#include <memory>

// A simulated bus with a recording main window, for the scope search, the
// instrument searches and the scope routines. Devices are small scripted
// ones that answer their identification queries.
struct DiscoveryFixture {
    DiscoveryFixture();

    TestContext Test;
    SimBus Bus { Test.Time };
    RecordingHost Host;
    Context& Ctx;

    // A device answering "ID?" and "*IDN?" with `id`.
    std::shared_ptr<IdDevice> AddDevice(int address, const QByteArray& id);
    // A scope answering like a TDS of the given model, e.g. "754D"; it
    // answers "*OPC?" at once and "*CAL?" with `calAnswer`.
    std::shared_ptr<IdDevice> AddScope(int address, const QByteArray& model,
        const QByteArray& firmware = "v4.2e", const QByteArray& calAnswer = "0\n");
    // The identification of a TDS as the scope gives it to "ID?".
    static QByteArray ScopeId(const QByteArray& model, const QByteArray& firmware = "v4.2e");

    // GpibInitBus at T3s, as the program starts.
    void InitBus();
    // The scope's current timeout code as the driver holds it.
    int ScopeTimeoutCode();
};
