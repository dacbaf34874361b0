#pragma once

#include "support/WholeFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

// A print server of the test's own, on a local socket in a temporary folder,
// with two raw queues, "First" and "Second", and no default.
// Started once for the suite; each test starts without a user default.
class PrivatePrintServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
        if (!QFileInfo(cupsd).isExecutable()) {
            Problem = "no print server program installed";
            return;
        }
        Dir = new QTemporaryDir;
        Server = new QProcess;
        if (!Dir->isValid()) {
            Problem = "no temporary folder";
            return;
        }
        Start(cupsd);
    }

    static void Start(const QString& cupsd)
    {
        QTemporaryDir& Dir = *PrivatePrintServer::Dir;
        QProcess& Server = *PrivatePrintServer::Server;
        const QByteArray d = Dir.path().toLocal8Bit();
        for (const char* sub : { "spool", "cache", "state", "tmp", "log", "ppd" })
            QDir(Dir.path()).mkpath(sub);
        // Each job's document stays in the spool folder (d<job>-001), so a
        // test reads back exactly what the program sent.
        WriteAll(Dir.filePath("cupsd.conf"),
            "Listen " + d
                + "/cups.sock\nLogLevel warn\nBrowsing No\nPreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                  "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
        WriteAll(Dir.filePath("cups-files.conf"),
            "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d
                + "/cache\n"
                  "StateDir "
                + d + "/state\nTempDir " + d + "/tmp\nErrorLog " + d
                + "/log/error_log\n"
                  "AccessLog "
                + d + "/log/access_log\nPageLog " + d + "/log/page_log\nFileDevice Yes\n");
        WriteAll(Dir.filePath("printers.conf"),
            "<Printer First>\nState Idle\nDeviceURI file:///dev/null\nAccepting Yes\n</Printer>\n"
            "<Printer Second>\nState Idle\nDeviceURI file:///dev/null\nAccepting Yes\n</Printer>\n");
        Server.start(
            cupsd, { "-f", "-c", Dir.filePath("cupsd.conf"), "-s", Dir.filePath("cups-files.conf") });
        if (!Server.waitForStarted(5000)) {
            Problem = "the print server did not start";
            return;
        }
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(Socket()) && Server.state() == QProcess::Running && timer.elapsed() < 10000)
            QThread::msleep(5);
        if (!QFileInfo::exists(Socket()))
            Problem = "the print server did not come up: " + Server.readAllStandardError().toStdString();
    }

    static void TearDownTestSuite()
    {
        if (Server && Server->state() != QProcess::NotRunning) {
            Server->terminate();
            if (!Server->waitForFinished(5000))
                Server->kill();
            Server->waitForFinished(2000);
        }
        delete Server;
        delete Dir;
        Server = nullptr;
        Dir = nullptr;
    }

    void SetUp() override
    {
        if (!Problem.empty())
            GTEST_SKIP() << Problem;
        QFile::remove(Dir->filePath(".cups/lpoptions"));
    }

    static QString Socket() { return Dir->filePath("cups.sock"); }

    // The print client keeps its settings per thread, read from the
    // environment when the thread first uses it: run on a fresh thread that
    // sees the private server and a private home folder.
    void OnPrivateClient(const std::function<void()>& body)
    {
        const QByteArray oldServer = qgetenv("CUPS_SERVER");
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("CUPS_SERVER", Socket().toLocal8Bit());
        qputenv("HOME", Dir->path().toLocal8Bit());
        std::thread client(body);
        client.join();
        if (oldServer.isNull())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", oldServer);
        qputenv("HOME", oldHome);
    }

    static inline QTemporaryDir* Dir = nullptr;
    static inline QProcess* Server = nullptr;
    static inline std::string Problem;
};
