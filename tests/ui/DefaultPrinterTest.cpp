/*
 * Sets and reads the user's default printer against a private print server, each test body running
 * inside OnPrivateClient. The plain set call returns zero on success and a nonzero error
 * otherwise, while the overload that takes a context turns the error into one operator message.
 */
#include "ui/DefaultPrinter.h"
#include "support/PrivatePrintServer.h"
#include "support/QStringPrinter.h"
#include "support/TestContext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST_F(PrivatePrintServer, ChosenPrinterBecomesTheUsersDefaultAndGoesBack)
{
    OnPrivateClient([&] {
        EXPECT_EQ(DefaultPrinter(), "");

        EXPECT_EQ(SetDefaultPrinter(QStringLiteral("Second")), 0);
        EXPECT_EQ(DefaultPrinter(), "Second");
        // The choice must also reach the lpoptions file under the server's directory, so a default
        // held only in memory would fail here.
        QFile options(Dir->filePath(".cups/lpoptions"));
        ASSERT_TRUE(options.open(QIODevice::ReadOnly));
        EXPECT_TRUE(options.readAll().contains("Default Second"));

        // As after a print job: the remembered printer is put back.
        EXPECT_EQ(SetDefaultPrinter(QStringLiteral("First")), 0);
        EXPECT_EQ(DefaultPrinter(), "First");
    });
}

TEST_F(PrivatePrintServer, UnknownPrinterIsReportedAndChangesNothing)
{
    OnPrivateClient([&] {
        ASSERT_EQ(SetDefaultPrinter(QStringLiteral("First")), 0);
        const int error = SetDefaultPrinter(QStringLiteral("Nowhere"));
        EXPECT_NE(error, 0);
        EXPECT_NE(SetDefaultPrinter(QString()), 0);
        EXPECT_EQ(DefaultPrinter(), "First");

        TestContext t;
        SetDefaultPrinter(t.Ctx, QStringLiteral("Nowhere"));
        // This call succeeds and adds no message, so the single message counted below belongs to
        // the unknown printer and carries the code the plain overload returned.
        SetDefaultPrinter(t.Ctx, QStringLiteral("Second"));
        const auto messages = t.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, "SetPrinterFailed. Error code: " + QString::number(error));
        EXPECT_EQ(messages[0].Style, 0);
        EXPECT_EQ(messages[0].Title, "");
        EXPECT_EQ(DefaultPrinter(), "Second");
    });
}

} // namespace
