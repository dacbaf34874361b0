#pragma once

#include "history/PrivatePostgres.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>

// One private server for a suite; each test takes a database of its own.
// Only a machine without the server's programs skips; a server that is
// installed but does not come up fails the tests.
class PostgresFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!PrivatePostgres::Installed())
            return;
        Server = new PrivatePostgres;
        if (!Server->Start())
            Problem = Server->Problem().toStdString();
    }

    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
        Problem.clear();
    }

    void SetUp() override
    {
        if (!PrivatePostgres::Installed())
            GTEST_SKIP() << "The PostgreSQL server programs (package postgresql) or Qt's driver for them "
                            "(libqt6sql6-psql) are not installed; scripts/deps installs them.";
        ASSERT_TRUE(Problem.empty()) << "The private PostgreSQL server did not start: " << Problem;
        const QString name = QStringLiteral("history_%1").arg(++Databases);
        ASSERT_TRUE(Server->CreateDatabase(name, &Where)) << Server->Problem().toStdString();
        Url = Server->Url(name);
    }

    static inline PrivatePostgres* Server = nullptr;
    static inline std::string Problem;
    static inline int Databases = 0;
    HistoryLocation Where;
    QString Url;
};
