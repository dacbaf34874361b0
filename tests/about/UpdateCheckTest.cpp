/*
 * Tests the update check from its text parsing up to the whole flow over a real local HTTP
 * connection. The first tests feed tables to the field reader, the number reader, the decision,
 * the settings and the address filter. The flow tests use a fixture that joins CheckForUpdate to
 * the real DownloadToFile, a small server in the same process, and an operator with prepared
 * answers. A test sets the server's response first, then calls Run, then looks at the outcome, the
 * messages, the opened addresses and the local copy. Server and client share one thread, so the
 * server answers only while an event loop runs.
 */
#include "about/UpdateCheck.h"
#include "about/UpdateCheckDownload.h"
#include "support/GuiApp.h"
#include "support/QStringPrinter.h"
#include "support/TestContext.h"

#include <QApplication>
#include <QFile>
#include <QNetworkProxy>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Serves both as the program's name in the request and as the entry looked for in the lists.
const QString Title = QStringLiteral("Veriscope Performance Verification");
const QString Goto = QStringLiteral("\n\nGoto the Program Homepage for info ?");

// Commas and line ends part the fields, and CR LF counts as one end, so no empty field appears
// between lines. Blanks around a field go, a tab inside stays, and quotes protect a comma. The
// last field needs no line end, and empty input gives no fields.
TEST(UpdateCheckParse, FieldsAsCommaDelimitedInput)
{
    struct Case {
        QByteArray Text;
        QStringList Fields;
    };
    const Case cases[] = {
        { "Veriscope Performance Verification:1.4\r\nOther:2.0\n",
            { "Veriscope Performance Verification:1.4", "Other:2.0" } },
        { "a, b ,c\n", { "a", "b", "c" } },
        { "\"x, y\",z\n", { "x, y", "z" } },
        { "  lead\ttrail  \nlast", { "lead\ttrail", "last" } },
        { "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(ReadInputFields(c.Text), c.Fields);
    }
}

// Reads as far as the text forms a number and skips blanks, even inside it: "1 . 4" gives 1.4,
// "1.3.5" stops at the second point with 1.3. Text without a leading number gives 0.
TEST(UpdateCheckParse, DecimalValueOfText)
{
    struct Case {
        const char* Text;
        double Value;
    };
    const Case cases[] = {
        { "1.4", 1.4 },
        { " 1.35", 1.35 },
        { "1 . 4", 1.4 },
        { "2.0beta", 2.0 },
        { "-1", -1.0 },
        { ".5", 0.5 },
        { "1e2", 100.0 },
        { "abc", 0.0 },
        { "", 0.0 },
        { "1.3.5", 1.3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_DOUBLE_EQ(DecimalValue(QString::fromLatin1(c.Text)), c.Value);
    }
}

// The first field that contains the title decides, whatever its case and whatever stands around
// the title. If that field has no version, a later one does not help: "Title:" before "Title:9"
// still gives NoData. Latest keeps the text after the colon as it stands, with its blank in "
// 1.35". An older version such as 1.3 also counts as Latest.
TEST(UpdateCheckParse, DecisionFromTheFirstMatchingField)
{
    struct Case {
        QStringList Fields;
        UpdateOutcome Outcome;
        QString Latest;
    };
    const Case cases[] = {
        { { "Other:9", Title + ":1.4" }, UpdateOutcome::Newer, "1.4" }, // 1.4 > 1.35 numerically
        { { Title.toUpper() + ": 1.35" }, UpdateOutcome::Latest, " 1.35" },
        { { Title + ":1.3" }, UpdateOutcome::Latest, "1.3" },
        { { Title + ":" }, UpdateOutcome::NoData, "" },
        { { Title }, UpdateOutcome::NoData, "" },
        { { Title + " 1.4" }, UpdateOutcome::NoData, "" }, // no colon, no version
        { { "Other program:9.9" }, UpdateOutcome::NoData, "" },
        { { Title + ":", Title + ":9" }, UpdateOutcome::NoData, "" },
        { { "New " + Title + " II:2.0" }, UpdateOutcome::Newer, "2.0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fields.join(" | ").toStdString());
        const UpdateDecision d = DecideUpdate(c.Fields, Title, "1.35");
        EXPECT_EQ(d.Outcome, c.Outcome);
        EXPECT_EQ(d.Latest, c.Latest);
    }
}

TEST(UpdateCheckSettings, ReadFromTheSettingsGroupWithDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Veriscope PV.ini");
    {
        // The inner block ends the life of this store, which writes its values to the file before
        // the second store opens the same path.
        QSettings store(path, QSettings::IniFormat);
        const UpdateSettings s = LoadUpdateSettings(store);
        const UpdateSettings d = DefaultUpdateSettings();
        EXPECT_EQ(s.VersionListUrl, d.VersionListUrl);
        EXPECT_EQ(s.HomePageUrl, d.HomePageUrl);
        EXPECT_EQ(s.ContactAddress, d.ContactAddress);
        // The defaults must pass the same filter as configured addresses, or the check would
        // refuse its own.
        EXPECT_TRUE(SafeWebUrl(d.VersionListUrl).isValid());
        EXPECT_TRUE(SafeWebUrl(d.HomePageUrl).isValid());
        store.setValue("Settings/VersionListUrl", "http://127.0.0.1:1/list.txt");
        store.setValue("Settings/HomePageUrl", "https://mirror.example.net/pv/");
        store.setValue("Settings/ContactAddress", "");
    }
    QSettings store(path, QSettings::IniFormat);
    const UpdateSettings s = LoadUpdateSettings(store);
    EXPECT_EQ(s.VersionListUrl, "http://127.0.0.1:1/list.txt");
    EXPECT_EQ(s.HomePageUrl, "https://mirror.example.net/pv/");
    // An empty contact in the file counts as not set, so the default stays.
    EXPECT_EQ(s.ContactAddress, DefaultUpdateSettings().ContactAddress);
}

TEST(UpdateCheckSettings, OnlyWebAddressesAreOpened)
{
    struct Case {
        const char* Text;
        bool Accepted;
    };
    const Case cases[] = {
        { "http://example.org/", true },
        { "https://example.org/pv", true },
        { "file:///bin/sh", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "ftp://example.org/v.txt", false },
        { "", false },
        { "http://", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(!SafeWebUrl(QString::fromLatin1(c.Text)).isEmpty(), c.Accepted);
    }
}

// A one-shot-per-connection HTTP server on 127.0.0.1 with a canned answer.
class LocalHttpServer {
public:
    // Sent as it stands for whatever is requested, so a test must set it before the request.
    QByteArray Response;
    QByteArray LastRequest;
    int Requests = 0;

    LocalHttpServer()
    {
        QObject::connect(&Server, &QTcpServer::newConnection, &Server, [this] { Accept(); });
        // Port 0 lets the system pick a free port, which Url() then reads back, so parallel runs
        // do not collide.
        Listening = Server.listen(QHostAddress::LocalHost, 0);
    }
    bool Listening = false;

    QString Url(const QString& path) const
    {
        // The path goes in last, so percent signs in it are not taken for place markers.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Server.serverPort()).arg(path);
    }

    // Without the length, the client learns the end of the body only when the connection closes,
    // so a size limit has to act on the bytes as they arrive.
    static QByteArray Ok(const QByteArray& body, bool withLength = true)
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n";
        if (withLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return head + "\r\n" + body;
    }
    static QByteArray NotFound()
    {
        // The length of 9 is that of the body "not found" and must change with it.
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
    }

private:
    void Accept()
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = Server.nextPendingConnection()) {
            // Each connection has its own buffer, shared with the handler and freed along with it.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // A request may arrive in pieces; the blank line marks the end of its head, and a
                // GET has no body to wait for.
                if (!buffer->contains("\r\n\r\n"))
                    return;
                ++Requests;
                LastRequest = *buffer;
                socket->write(Response);
                // Closes only after the pending response has been written, so long bodies are not
                // cut off.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer Server;
};

class UpdateCheckFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureGuiApplication();
        // Keeps a proxy configured on the machine from catching the requests to 127.0.0.1.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    UpdateOutcome Run(const QString& listUrl)
    {
        UpdateCheckRequest request { Title, "1.35",
            { listUrl, "https://home.example.org/pv/", "pv@example.org" }, AppData.path() };
        UpdateCheckHooks hooks;
        // Uses the real download with the real size limit, and counts the calls so that a test can
        // prove there was none.
        hooks.Download = [this](const QUrl& from, const QString& to) {
            ++Downloads;
            return DownloadToFile(from, to, MaxVersionListBytes, 5000);
        };
        hooks.OpenUrl = [this](const QUrl& url) { Opened << url; };
        return CheckForUpdate(T.Ctx, request, hooks);
    }

    // Must name the file that CheckForUpdate writes, as tests look for it and delete it here.
    QString LocalCopy() const { return AppData.path() + "/vbTemp/versions.txt"; }

    TestContext T;
    QTemporaryDir AppData;
    LocalHttpServer Server;
    QList<QUrl> Opened;
    int Downloads = 0;
};

TEST_F(UpdateCheckFlow, AnswersFromTheServedVersionList)
{
    ASSERT_TRUE(Server.Listening);
    struct Case {
        const char* Name;
        QByteArray Response;
        int Answer;
        UpdateOutcome Outcome;
        QString Text;
        int Style;
        bool OpensHomePage;
    };
    // Binary data without the title is still a list that arrived, so it gives NoData and not
    // DownloadFailed.
    const QByteArray garbage = QByteArray::fromHex("00ff10802c0d0a3a3a22") + QByteArray(500, '\x7f');
    const QString newer = QStringLiteral("A newer version  ( 1.4 )  is available.") + Goto;
    const QString noData = QStringLiteral("Data for this program not found.") + Goto;
    const QString webMissing = QStringLiteral("Web Datafile not found.") + Goto;
    // The two huge bodies have 4 << 20 = 4194304 bytes. One announces its length and the other
    // does not, so both ways of noticing the excess are covered. The home page opens only in rows
    // answered with Yes.
    const Case cases[] = {
        { "newer, Yes", LocalHttpServer::Ok("Other Tool:3.0\r\n" + Title.toLatin1() + ":1.4\r\n"), ButtonYes,
            UpdateOutcome::Newer, newer, 4, true },
        { "newer, No", LocalHttpServer::Ok(Title.toLatin1() + ":1.4\r\n"), ButtonNo, UpdateOutcome::Newer,
            newer, 4, false },
        { "same", LocalHttpServer::Ok(Title.toLatin1() + ":1.35\r\n"), ButtonOk, UpdateOutcome::Latest,
            "This is the latest version.", 0, false },
        { "missing entry", LocalHttpServer::Ok("Other Tool:3.0\r\n"), ButtonYes, UpdateOutcome::NoData,
            noData, 4, true },
        { "ends in colon", LocalHttpServer::Ok(Title.toLatin1() + ":\r\n"), ButtonYes, UpdateOutcome::NoData,
            noData, 4, true },
        { "equals title", LocalHttpServer::Ok(Title.toLatin1() + "\r\n"), ButtonNo, UpdateOutcome::NoData,
            noData, 4, false },
        { "garbage", LocalHttpServer::Ok(garbage), ButtonNo, UpdateOutcome::NoData, noData, 4, false },
        { "not found", LocalHttpServer::NotFound(), ButtonYes, UpdateOutcome::DownloadFailed, webMissing, 4,
            true },
        { "huge, announced", LocalHttpServer::Ok(QByteArray(4 << 20, 'x')), ButtonNo,
            UpdateOutcome::DownloadFailed, webMissing, 4, false },
        { "huge, streamed", LocalHttpServer::Ok(QByteArray(4 << 20, 'x'), false), ButtonNo,
            UpdateOutcome::DownloadFailed, webMissing, 4, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rows share one folder, so a copy left by the row before would spoil the check for
        // its existence below.
        QFile::remove(LocalCopy());
        T.Op.ClearCalls();
        Opened.clear();
        Server.Response = c.Response;
        T.Op.Answer(c.Answer);

        EXPECT_EQ(Run(Server.Url("/pv/versions.txt")), c.Outcome);

        EXPECT_TRUE(Server.LastRequest.startsWith("GET /pv/versions.txt HTTP/1.1\r\n"));
        const auto messages = T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, c.Text);
        EXPECT_EQ(messages[0].Style, c.Style);
        EXPECT_EQ(messages[0].Title, "Current Version: 1.35");
        EXPECT_EQ(
            Opened, c.OpensHomePage ? QList<QUrl> { QUrl("https://home.example.org/pv/") } : QList<QUrl> {});
        // The local copy exists exactly when the list arrived, and is never
        // larger than the bound.
        QFile copy(LocalCopy());
        EXPECT_EQ(copy.exists(), c.Outcome != UpdateOutcome::DownloadFailed);
        // A missing file has size 0, so this also holds for the failed downloads.
        EXPECT_LE(copy.size(), MaxVersionListBytes);
    }
}

TEST_F(UpdateCheckFlow, ServerDownOffersTheHomePage)
{
    // Listening for a moment yields a port number that was free; once closed, connections to it
    // are refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/versions.txt").arg(closed.serverPort());
    closed.close();

    EXPECT_EQ(Run(url), UpdateOutcome::DownloadFailed);
    const auto messages = T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Web Datafile not found." + Goto);
    EXPECT_EQ(messages[0].Style, 4);
    EXPECT_EQ(messages[0].Title, "Current Version: 1.35");
    // No answer was queued, so the operator's default reply is the one that opens the page.
    EXPECT_EQ(Opened.size(), 1);
}

TEST_F(UpdateCheckFlow, NonWebListAddressIsNeverFetched)
{
    EXPECT_EQ(Run("file:///etc/hostname"), UpdateOutcome::DownloadFailed);
    // The address is refused before the hook is called, yet the operator sees the same message as
    // after a failed download.
    EXPECT_EQ(Downloads, 0);
    EXPECT_FALSE(QFile::exists(LocalCopy()));
    ASSERT_EQ(T.Op.Messages().size(), 1u);
    EXPECT_EQ(T.Op.Messages()[0].Text, "Web Datafile not found." + Goto);
}

TEST_F(UpdateCheckFlow, OpenLogFileIsLeftAlone)
{
    Server.Response = LocalHttpServer::Ok(Title.toLatin1() + ":1.4\r\n");
    // The log lies in the same data folder the check works in, and stays open while the check
    // runs.
    QFile log(AppData.filePath("TDS 754D.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Text));
    log.write("first line\n");
    T.Ctx.State.LogOpen = true;
    T.Op.Answer(ButtonNo);

    EXPECT_EQ(Run(Server.Url("/versions.txt")), UpdateOutcome::Newer);

    EXPECT_TRUE(log.isOpen());
    EXPECT_TRUE(T.Ctx.State.LogOpen);
    // The 12 bytes are "second line" and its line end; writing them shows that the handle still
    // works after the check.
    EXPECT_EQ(log.write("second line\n"), 12);
    log.close();
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "first line\nsecond line\n");
}

TEST_F(UpdateCheckFlow, DownloadReplacesTheCopyOnlyWhenComplete)
{
    ASSERT_TRUE(AppData.isValid());
    const QString file = AppData.filePath("versions.txt");
    Server.Response = LocalHttpServer::Ok("fresh list\n");
    ASSERT_TRUE(DownloadToFile(QUrl(Server.Url("/v.txt")), file, 1024, 5000));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "fresh list\n");
    // Closed before the next download, because Windows does not let an open file be replaced.
    f.close();

    // 2048 bytes against a limit of 1024, with no length announced, so the excess shows only
    // during the transfer, when a partial file could already exist.
    Server.Response = LocalHttpServer::Ok(QByteArray(2048, 'y'), false);
    EXPECT_FALSE(DownloadToFile(QUrl(Server.Url("/v.txt")), file, 1024, 5000));
    // Opening again reads the file now at that path, so a replaced or shortened copy would be
    // noticed.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "fresh list\n");
}

} // namespace
