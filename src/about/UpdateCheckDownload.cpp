/*
 * Downloads a URL into memory within a size limit and writes the target file only after complete
 * success. A local event loop waits for the reply, so callers must expect other events to run
 * during the call.
 */
#include "about/UpdateCheckDownload.h"

#include "core/DurableWrite.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

bool DownloadToFile(const QUrl& from, const QString& toFile, qint64 maxBytes, int timeoutMs)
{
    const QString scheme = from.scheme().toLower();
    if (!from.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;

    QNetworkAccessManager manager;
    QNetworkRequest request(from);
    request.setTransferTimeout(timeoutMs);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Veriscope PV"));

    QNetworkReply* reply = manager.get(request);
    QByteArray body;
    bool tooLarge = false;
    const auto take = [&] {
        if (tooLarge)
            return;
        // Asks for one byte above the limit to tell a full body from an oversized one: with 65536,
        // reaching 65537 bytes means too large.
        body += reply->read(maxBytes + 1 - body.size());
        if (body.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) {
            // Set before abort(), which can emit signals that call take again.
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, take);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Waiting for a finished signal that has already been sent would never end.
    if (!reply->isFinished())
        loop.exec();
    // Collects bytes still buffered when the transfer ended.
    take();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !tooLarge && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    reply->deleteLater();
    if (!ok)
        return false;

    // An empty result from the write counts as success.
    return ReplaceFileDurably(toFile, body).isEmpty();
}
