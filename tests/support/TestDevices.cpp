/*
 * Answers messages from a table keyed by the text without its line ends, so a query matches
 * whether or not the sender adds CR or LF. Write logs the raw bytes and then queues at most one
 * answer, while the other overrides count the call before passing it to the base class.
 */
#include "support/TestDevices.h"

#include <utility>

namespace {

QByteArray WithoutTerminator(QByteArray text)
{
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

} // namespace

ScriptDevice::ScriptDevice(QString name)
    : SimDevice(std::move(name))
{
}

void ScriptDevice::Reply(const QByteArray& message, const QByteArray& answer, double delay)
{
    // A second answer for the same message replaces the first.
    Replies[WithoutTerminator(message)] = { answer, delay };
}

void ScriptDevice::Write(const QByteArray& message)
{
    Received.push_back(message);
    const QByteArray key = WithoutTerminator(message);
    auto it = Replies.find(key);
    // A listed answer wins over the echo; an unlisted message with the echo off gets no answer.
    if (it != Replies.end())
        QueueAnswer(it->second.Text, it->second.Delay);
    else if (EchoQueries && key.endsWith('?'))
        QueueAnswer(key);
}

uint8_t ScriptDevice::SerialPoll()
{
    ++Polls;
    return SimDevice::SerialPoll();
}

void ScriptDevice::DeviceClear()
{
    ++Clears;
    SimDevice::DeviceClear();
}

void ScriptDevice::GoToLocal()
{
    ++Locals;
    SimDevice::GoToLocal();
}

IdDevice::IdDevice(const QByteArray& id, QByteArray terminator)
    : ScriptDevice(QString::fromLatin1(id))
    , Id(id)
{
    Reply("ID?", id + terminator);
    Reply("*IDN?", id + terminator);
}
