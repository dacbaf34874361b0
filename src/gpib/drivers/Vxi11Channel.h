#pragma once

#include "gpib/drivers/Vxi11Protocol.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace Vxi11 {

// One TCP connection that carries RPC calls, one at a time. Plain sockets
// with poll(): the driver is called from whichever thread runs the test,
// and every call ends by its deadline however the peer behaves.
class RpcChannel {
public:
    // Connects to `host`:`port` within `limitMs`. Null with *error set.
    static std::unique_ptr<RpcChannel> Connect(const QString& host, int port, int limitMs, QString* error);
    ~RpcChannel();

    // Sends one call and waits at most `limitMs` for its reply. False with
    // *error set when the connection is gone, the peer stays silent, sends
    // no whole reply in time, or sends something that is not the reply.
    bool Call(uint32_t program, uint32_t version, uint32_t procedure, const QByteArray& args,
        QByteArray* results, int limitMs, QString* error);

    // "host:port", for messages.
    QString Where() const { return Place; }

private:
    RpcChannel(int fd, QString where);

    int Fd;
    QString Place;
    uint32_t Xid;
    RecordReader Input;
};

// The core channel's TCP port from the portmapper at `host`:`portmapper`
// (111 on a gateway); 0 with *error set when there is none or the
// portmapper does not answer.
int CoreChannelPort(const QString& host, int portmapper, int limitMs, QString* error);

} // namespace Vxi11
