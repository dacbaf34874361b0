#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The VXI-11 core channel as bytes: ONC RPC calls and replies over TCP with
// record marking, their XDR encoding and the core channel's numbers. Both
// the gateway driver and the test gateway use it, so each side is checked
// against the other only through these bytes.
namespace Vxi11 {

// RPC programs.
constexpr uint32_t CoreProgram = 0x0607AF;
constexpr uint32_t CoreVersion = 1;
constexpr uint32_t PortmapProgram = 100000;
constexpr uint32_t PortmapVersion = 2;
constexpr uint32_t PortmapGetPort = 3;
constexpr uint32_t PortmapPort = 111;
constexpr uint32_t IpProtoTcp = 6;

// Core channel procedures.
constexpr uint32_t CreateLink = 10;
constexpr uint32_t DeviceWrite = 11;
constexpr uint32_t DeviceRead = 12;
constexpr uint32_t DeviceReadStb = 13;
constexpr uint32_t DeviceTrigger = 14;
constexpr uint32_t DeviceClear = 15;
constexpr uint32_t DeviceRemote = 16;
constexpr uint32_t DeviceLocal = 17;
constexpr uint32_t DeviceLock = 18;
constexpr uint32_t DeviceUnlock = 19;
constexpr uint32_t DeviceEnableSrq = 20;
constexpr uint32_t DeviceDocmd = 22;
constexpr uint32_t DestroyLink = 23;

// Operation flags.
constexpr int32_t FlagWaitLock = 0x01;
constexpr int32_t FlagEnd = 0x08;
constexpr int32_t FlagTermCharSet = 0x80;

// Why a read ended.
constexpr int32_t ReasonRequestCount = 0x01;
constexpr int32_t ReasonChar = 0x02;
constexpr int32_t ReasonEnd = 0x04;

// Error codes of the core channel.
constexpr int32_t NoError = 0;
constexpr int32_t SyntaxError = 1;
constexpr int32_t DeviceNotAccessible = 3;
constexpr int32_t InvalidLink = 4;
constexpr int32_t ParameterError = 5;
constexpr int32_t ChannelNotEstablished = 6;
constexpr int32_t OperationNotSupported = 8;
constexpr int32_t OutOfResources = 9;
constexpr int32_t DeviceLocked = 11;
constexpr int32_t NoLockHeld = 12;
constexpr int32_t IoTimeout = 15;
constexpr int32_t IoError = 17;
constexpr int32_t InvalidAddress = 21;
constexpr int32_t Abort = 23;
constexpr int32_t ChannelAlreadyEstablished = 29;

// The gateway's words for an error code ("I/O timeout", ...).
QString ErrorText(int32_t code);

// Interface commands of device_docmd on a GPIB interface link.
constexpr int32_t CmdSendCommand = 0x020000;
constexpr int32_t CmdBusStatus = 0x020001;
constexpr int32_t CmdAtnControl = 0x020002;
constexpr int32_t CmdRenControl = 0x020003;
constexpr int32_t CmdIfcControl = 0x020010;
// What CmdBusStatus reports.
constexpr int16_t BusRemote = 1;
constexpr int16_t BusSrq = 2;
constexpr int16_t BusNdac = 3;

// GPIB command bytes sent with ATN.
constexpr char Unlisten = 0x3F;
constexpr char Untalk = 0x5F;
constexpr char ListenBase = 0x20;
constexpr char TalkBase = 0x40;
constexpr char SecondaryBase = 0x60;

// Records: one RPC message is sent as one fragment marked last. A peer's
// message larger than this is refused rather than held.
constexpr uint32_t MaxMessageBytes = (16u << 20) + 4096;

class XdrWriter {
public:
    void U32(uint32_t value);
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void Bool(bool value) { U32(value ? 1 : 0); }
    // Variable-length opaque data and strings: length, bytes, zero padding.
    void Opaque(const QByteArray& data);
    const QByteArray& Bytes() const { return Out; }

private:
    QByteArray Out;
};

// Reads XDR items one after another; the first item that does not fit
// makes the reader bad and every later read fails.
class XdrReader {
public:
    explicit XdrReader(const QByteArray& bytes, qsizetype at = 0)
        : In(bytes)
        , At(at)
    {
    }
    // The reader keeps a reference: it must not be given a temporary.
    XdrReader(QByteArray&&, qsizetype = 0) = delete;
    bool U32(uint32_t* value);
    bool I32(int32_t* value);
    bool Bool(bool* value);
    // Refuses data longer than `maxLength`.
    bool Opaque(QByteArray* data, uint32_t maxLength);
    bool Good() const { return !Bad; }
    bool AtEnd() const { return !Bad && At == In.size(); }
    qsizetype Position() const { return At; }

private:
    const QByteArray& In;
    qsizetype At;
    bool Bad = false;
};

// A call message with no credentials.
QByteArray CallMessage(
    uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure, const QByteArray& args);

// The results of the reply to call `xid`, or false with *why set: a reply
// to another call, a refused or failed call, or bytes that are no reply.
bool ParseReply(const QByteArray& message, uint32_t xid, QByteArray* results, QString* why);

struct CallHeader {
    uint32_t Xid = 0;
    uint32_t Program = 0;
    uint32_t Version = 0;
    uint32_t Procedure = 0;
    qsizetype ArgumentsAt = 0;
};

// The header of a call message; false for anything else.
bool ParseCall(const QByteArray& message, CallHeader* header);

// Accept states of a reply.
constexpr uint32_t AcceptSuccess = 0;
constexpr uint32_t AcceptProgramUnavailable = 1;
constexpr uint32_t AcceptProgramMismatch = 2;
constexpr uint32_t AcceptProcedureUnavailable = 3;
constexpr uint32_t AcceptGarbageArguments = 4;

// An accepted reply with `results` (empty unless `state` is success).
QByteArray ReplyMessage(uint32_t xid, uint32_t state, const QByteArray& results);

// One message framed as a single last fragment.
QByteArray Record(const QByteArray& message);

// Collects fragments from a byte stream into whole messages.
class RecordReader {
public:
    explicit RecordReader(uint32_t maxMessage = MaxMessageBytes)
        : Limit(maxMessage)
    {
    }
    void Feed(const char* data, qsizetype size) { Buffer.append(data, size); }
    // The next whole message, if one is in. False with *error set when the
    // stream breaks the framing (a message longer than the limit).
    bool Next(QByteArray* message, bool* complete, QString* error);

private:
    uint32_t Limit;
    QByteArray Buffer;
    QByteArray Message;
};

} // namespace Vxi11
