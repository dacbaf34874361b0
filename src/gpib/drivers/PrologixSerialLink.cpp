/*
 * Moves bytes to and from a serial adapter by handing each operation as a lambda to a worker
 * thread's event loop. Open creates and sets up the port there; Send and Receive first ask Usable
 * whether the port still works, then do their waiting on the worker, and the destructor releases
 * the port on that thread before stopping it. Error texts are put behind the device path in one
 * place, Failure.
 */
#include "gpib/drivers/PrologixLink.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QThread>

// A QSerialPort serves only the thread it lives in, and the driver is called
// from the start-up thread and the test's worker alike. So the port lives in
// a thread of its own and every call is carried there and waited for.
namespace {

class SerialLink : public PrologixLink {
public:
    SerialLink(QString device, int baud)
        : Device(std::move(device))
        , Baud(baud)
    {
        Worker.setObjectName(QStringLiteral("Prologix serial"));
        Owner.moveToThread(&Worker);
        Worker.start();
    }

    ~SerialLink() override
    {
        // The port has to go on the thread that made it, and before quit(): a blocking call
        // returns only while the worker's event loop still runs.
        Run([this] { Port.reset(); });
        Worker.quit();
        Worker.wait();
    }

    bool Open(QString* error)
    {
        bool ok = false;
        Run([&] {
            // Created inside the lambda so that the port belongs to the worker thread.
            Port = std::make_unique<QSerialPort>(Device);
            Port->setBaudRate(Baud);
            Port->setDataBits(QSerialPort::Data8);
            Port->setParity(QSerialPort::NoParity);
            Port->setStopBits(QSerialPort::OneStop);
            Port->setFlowControl(QSerialPort::NoFlowControl);
            ok = Port->open(QIODevice::ReadWrite);
            if (!ok) {
                Failure(error, QStringLiteral("cannot be opened: ") + Port->errorString());
                Port.reset();
            }
        });
        return ok;
    }

    bool Send(const QByteArray& bytes, QString* error) override
    {
        bool ok = false;
        Run([&] {
            if (!Usable(error))
                return;
            if (Port->write(bytes) != bytes.size()) {
                Failure(error, QStringLiteral("write failed: ") + Port->errorString());
                return;
            }
            // write() only fills Qt's buffer, so this loop drains it. SendLimitMs bounds each
            // wait, not the whole send: a slow device that keeps taking bytes may use more than
            // 5000 ms in total.
            while (Port->bytesToWrite() > 0) {
                if (!Port->waitForBytesWritten(SendLimitMs)) {
                    Failure(error,
                        Port->error() == QSerialPort::TimeoutError
                            ? QStringLiteral("the adapter takes no more data")
                            : Port->errorString());
                    return;
                }
            }
            ok = true;
        });
        return ok;
    }

    bool Receive(QByteArray& into, int waitMs, QString* error) override
    {
        bool ok = false;
        Run([&] {
            if (!Usable(error))
                return;
            // Bytes already buffered are returned without waiting. A negative wait becomes 0,
            // because Qt takes -1 as no limit.
            if (Port->bytesAvailable() == 0 && !Port->waitForReadyRead(waitMs < 0 ? 0 : waitMs)) {
                // A quiet port times out; an unplugged one reports a resource error.
                if (Port->error() != QSerialPort::TimeoutError && Port->error() != QSerialPort::NoError) {
                    Failure(error, Gone());
                    return;
                }
                Port->clearError();
            }
            into += Port->readAll();
            ok = true;
        });
        return ok;
    }

    QString Where() const override { return Device; }

private:
    static constexpr int SendLimitMs = 5000;

    template <typename F> void Run(F&& f)
    {
        // The caller sleeps until the lambda has run, which is why the lambdas may capture locals
        // by reference. Run must not be called from the worker itself, as that would deadlock.
        QMetaObject::invokeMethod(&Owner, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    // Reads Port, so it needs a port that exists and must run on the worker.
    QString Gone() const
    {
        if (!QFileInfo::exists(Device))
            return QStringLiteral("the device is gone (was the adapter unplugged?)");
        return QStringLiteral("the device failed: ") + Port->errorString();
    }

    bool Usable(QString* error)
    {
        if (Port && Port->isOpen() && Port->error() != QSerialPort::ResourceError)
            return true;
        Failure(error, Port ? Gone() : QStringLiteral("the device is not open"));
        return false;
    }

    void Failure(QString* error, const QString& text) const
    {
        if (error)
            *error = Device + QStringLiteral(": ") + text;
    }

    QString Device;
    int Baud;
    QThread Worker;
    // Lives in Worker and only tells invokeMethod which thread to use.
    QObject Owner;
    // Null before Open and again after a failed one; Usable relies on that.
    std::unique_ptr<QSerialPort> Port;
};

} // namespace

std::unique_ptr<PrologixLink> OpenPrologixSerial(const QString& device, int baud, QString* error)
{
    auto link = std::make_unique<SerialLink>(device, baud);
    // Dropping a link that failed to open also stops its thread.
    if (!link->Open(error))
        return nullptr;
    return link;
}
