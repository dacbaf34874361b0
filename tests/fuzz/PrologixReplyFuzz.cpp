#include "fuzz/FuzzTarget.h"

#include "gpib/drivers/PrologixDriver.h"

#include <QtGlobal>
#include <algorithm>

namespace {

// An adapter whose every byte is the input: handed out in pieces of varying
// size, so lines and the closing version line are split anywhere. At the end
// of the input the link is gone, so nothing waits on the clock.
class ScriptedAdapter : public PrologixLink {
public:
    explicit ScriptedAdapter(const QByteArray& bytes)
        : Bytes(bytes)
    {
    }

    bool Send(const QByteArray&, QString*) override { return true; }

    bool Receive(QByteArray& into, int, QString* error) override
    {
        if (At >= Bytes.size()) {
            *error = QStringLiteral("end of input");
            return false;
        }
        static constexpr qsizetype Pieces[] = { 1, 5, 64, 2, 4096, 17 };
        const qsizetype n = std::min(Pieces[Turn++ % std::size(Pieces)], Bytes.size() - At);
        into.append(Bytes.constData() + At, n);
        At += n;
        return true;
    }

    QString Where() const override { return QStringLiteral("fuzz input"); }

private:
    QByteArray Bytes;
    qsizetype At = 0;
    size_t Turn = 0;
};

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

} // namespace

// The adapter's reply stream as the driver reads it: the set-up's version
// line, then the answers to a start-up's worth of calls (listener search,
// write, reads into short and long buffers, serial polls, clear, local).
FUZZ_TARGET(prologix)
{
    // A lost adapter is worth a warning in the program, not on every input here.
    static const QtMessageHandler previous = qInstallMessageHandler(Quiet);
    (void)previous;
    auto opened = PrologixDriver::OnLink(std::make_unique<ScriptedAdapter>(input));
    if (!opened.Driver)
        return;
    PrologixDriver& driver = *opened.Driver;
    (void)driver.Name();
    driver.SendIFC(0);
    std::vector<int16_t> addresses;
    for (int16_t a = 0; a <= 6; ++a)
        addresses.push_back(a);
    addresses.push_back(Gpib::NOADDR);
    std::vector<int16_t> found;
    driver.FindLstn(0, addresses, found, 15);
    const int ud = driver.ibdev(0, 5, 0, Gpib::T1s, 1, 0);
    char spr = 0;
    driver.ibclr(ud);
    driver.ibrsp(ud, &spr);
    driver.ibwrt(ud, QByteArray("ID?\n"));
    QByteArray data;
    driver.ibrd(ud, data, 7);
    driver.ibrd(ud, data, 4096);
    driver.ibwait(ud, Gpib::RQS);
    driver.ibwrt(ud, QByteArray("CURVE?\n"));
    driver.ibrd(ud, data, 1 << 20);
    driver.DevClear(0, 5);
    driver.ibloc(ud);
    (void)driver.LinkError();
    (void)driver.Status();
}
