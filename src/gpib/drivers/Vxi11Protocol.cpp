/*
 * Turns VXI-11 core channel calls and replies into bytes and back, without touching a socket
 * itself. Outgoing arguments are encoded with XdrWriter, given an RPC header by CallMessage or
 * ReplyMessage, then framed by Record. Incoming stream bytes go through RecordReader until a
 * message is whole, and then to ParseReply on the calling side or ParseCall on the answering side.
 * Those two read the header with XdrReader and leave the procedure's own results or arguments
 * undecoded for the caller.
 */
#include "gpib/drivers/Vxi11Protocol.h"

namespace Vxi11 {

namespace {

constexpr uint32_t RpcVersion = 2;
constexpr uint32_t MessageCall = 0;
constexpr uint32_t MessageReply = 1;
constexpr uint32_t ReplyAccepted = 0;
constexpr uint32_t AuthNone = 0;
constexpr uint32_t LastFragment = 0x80000000u;
// Credentials and verifiers a peer may send; ours are always empty.
constexpr uint32_t MaxAuthBytes = 400;

// Reads four bytes, most significant first; the caller must have checked that they are there.
// Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into the
// higher bits.
uint32_t Word(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// The contents are dropped unchecked, but they must be read to find where the next header field
// starts.
bool SkipAuth(XdrReader& in)
{
    uint32_t flavour = 0;
    QByteArray body;
    return in.U32(&flavour) && in.Opaque(&body, MaxAuthBytes);
}

} // namespace

QString ErrorText(int32_t code)
{
    switch (code) {
    case NoError:
        return QStringLiteral("no error");
    case SyntaxError:
        return QStringLiteral("syntax error");
    case DeviceNotAccessible:
        return QStringLiteral("device not accessible");
    case InvalidLink:
        return QStringLiteral("invalid link identifier");
    case ParameterError:
        return QStringLiteral("parameter error");
    case ChannelNotEstablished:
        return QStringLiteral("channel not established");
    case OperationNotSupported:
        return QStringLiteral("operation not supported");
    case OutOfResources:
        return QStringLiteral("out of resources");
    case DeviceLocked:
        return QStringLiteral("device locked by another link");
    case NoLockHeld:
        return QStringLiteral("no lock held by this link");
    case IoTimeout:
        return QStringLiteral("I/O timeout");
    case IoError:
        return QStringLiteral("I/O error");
    case InvalidAddress:
        return QStringLiteral("invalid address");
    case Abort:
        return QStringLiteral("abort");
    case ChannelAlreadyEstablished:
        return QStringLiteral("channel already established");
    default:
        return QStringLiteral("error %1").arg(code);
    }
}

void XdrWriter::U32(uint32_t value)
{
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    Out.append(bytes, 4);
}

void XdrWriter::Opaque(const QByteArray& data)
{
    U32(static_cast<uint32_t>(data.size()));
    Out += data;
    // XDR items start on multiples of four bytes. Five bytes of data get three zeros, 12 bytes
    // with the length word; the outer % 4 keeps data of eight bytes from getting four needless
    // ones.
    Out.append((4 - data.size() % 4) % 4, '\0');
}

bool XdrReader::U32(uint32_t* value)
{
    // A failed read leaves At where it was and sets Bad, so a chain of reads needs only one check
    // at its end.
    if (Bad || In.size() - At < 4) {
        Bad = true;
        return false;
    }
    *value = Word(In.constData() + At);
    At += 4;
    return true;
}

bool XdrReader::I32(int32_t* value)
{
    uint32_t raw = 0;
    if (!U32(&raw))
        return false;
    *value = static_cast<int32_t>(raw);
    return true;
}

bool XdrReader::Bool(bool* value)
{
    uint32_t raw = 0;
    // Only 0 and 1 are booleans in XDR; another value makes the reader bad although the word
    // itself was there.
    if (!U32(&raw) || raw > 1) {
        Bad = true;
        return false;
    }
    *value = raw != 0;
    return true;
}

bool XdrReader::Opaque(QByteArray* data, uint32_t maxLength)
{
    uint32_t length = 0;
    if (!U32(&length))
        return false;
    // The padding counts as part of the item: a length of 5 needs 8 bytes present, and At then
    // lands on the next item.
    const qsizetype padded = qsizetype(length) + (4 - length % 4) % 4;
    if (length > maxLength || In.size() - At < padded) {
        Bad = true;
        return false;
    }
    *data = In.mid(At, length);
    At += padded;
    return true;
}

QByteArray CallMessage(
    uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure, const QByteArray& args)
{
    XdrWriter out;
    out.U32(xid);
    out.U32(MessageCall);
    out.U32(RpcVersion);
    out.U32(program);
    out.U32(version);
    out.U32(procedure);
    out.U32(AuthNone);
    out.U32(0);
    out.U32(AuthNone);
    out.U32(0);
    return out.Bytes() + args;
}

bool ParseReply(const QByteArray& message, uint32_t xid, QByteArray* results, QString* why)
{
    XdrReader in(message);
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t state = 0;
    if (!in.U32(&id) || !in.U32(&type) || type != MessageReply) {
        *why = QStringLiteral("the gateway sent something that is no RPC reply");
        return false;
    }
    // Checked before the reply's state, so that the outcome of another call is never taken for
    // this one's.
    if (id != xid) {
        *why = QStringLiteral("the gateway answered another call (%1 instead of %2)").arg(id).arg(xid);
        return false;
    }
    if (!in.U32(&state)) {
        *why = QStringLiteral("the gateway's reply is cut short");
        return false;
    }
    if (state != ReplyAccepted) {
        *why = QStringLiteral("the gateway refused the call");
        return false;
    }
    uint32_t accept = 0;
    if (!SkipAuth(in) || !in.U32(&accept)) {
        *why = QStringLiteral("the gateway's reply is cut short");
        return false;
    }
    switch (accept) {
    case AcceptSuccess:
        *results = message.mid(in.Position());
        return true;
    case AcceptProgramUnavailable:
        *why = QStringLiteral("the gateway has no VXI-11 core channel on this port");
        return false;
    case AcceptProgramMismatch:
        *why = QStringLiteral("the gateway speaks another version of the VXI-11 core channel");
        return false;
    case AcceptProcedureUnavailable:
        *why = QStringLiteral("the gateway does not offer the procedure called");
        return false;
    default:
        *why = QStringLiteral("the gateway could not take the call (state %1)").arg(accept);
        return false;
    }
}

bool ParseCall(const QByteArray& message, CallHeader* header)
{
    XdrReader in(message);
    uint32_t type = 0;
    uint32_t rpc = 0;
    // The order of the reads is the order on the wire, credentials before verifier. A failure part
    // way leaves the fields read so far in *header.
    if (!in.U32(&header->Xid) || !in.U32(&type) || type != MessageCall || !in.U32(&rpc) || rpc != RpcVersion
        || !in.U32(&header->Program) || !in.U32(&header->Version) || !in.U32(&header->Procedure)
        || !SkipAuth(in) || !SkipAuth(in))
        return false;
    // An offset into the message, not a copy: 40 when both credentials and verifier are empty (six
    // words, then two words for each).
    header->ArgumentsAt = in.Position();
    return true;
}

QByteArray ReplyMessage(uint32_t xid, uint32_t state, const QByteArray& results)
{
    XdrWriter out;
    out.U32(xid);
    out.U32(MessageReply);
    out.U32(ReplyAccepted);
    out.U32(AuthNone);
    out.U32(0);
    out.U32(state);
    // A mismatch reply carries the lowest and highest version supported, here the same one.
    if (state == AcceptProgramMismatch) {
        out.U32(CoreVersion);
        out.U32(CoreVersion);
    }
    return out.Bytes() + (state == AcceptSuccess ? results : QByteArray());
}

QByteArray Record(const QByteArray& message)
{
    XdrWriter header;
    // The top bit marks the last fragment and the other 31 hold the length, so 40 bytes give
    // 0x80000028.
    header.U32(LastFragment | static_cast<uint32_t>(message.size()));
    return header.Bytes() + message;
}

bool RecordReader::Next(QByteArray* message, bool* complete, QString* error)
{
    *complete = false;
    // Loops because one Feed may bring several fragments. Returning true with *complete false
    // means more bytes are needed; after a whole message, call again, as another may already be
    // buffered.
    for (;;) {
        if (Buffer.size() < 4)
            return true;
        const uint32_t header = Word(Buffer.constData());
        const uint32_t length = header & ~LastFragment;
        // Checked before the fragment is waited for: a peer that announces
        // more than the limit is refused at once, not after it sent it all.
        if (length > Limit || uint64_t(Message.size()) + length > Limit) {
            *error = QStringLiteral("the gateway sent a message longer than %1 bytes").arg(Limit);
            return false;
        }
        // The header stays in Buffer until its fragment is whole, so the next call reads it again.
        if (Buffer.size() - 4 < qsizetype(length))
            return true;
        Message += Buffer.mid(4, length);
        Buffer.remove(0, 4 + qsizetype(length));
        if (header & LastFragment) {
            *message = std::move(Message);
            // The next message must start from empty, or its length check and contents would
            // include leftovers.
            Message.clear();
            *complete = true;
            return true;
        }
    }
}

} // namespace Vxi11
