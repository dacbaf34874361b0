#pragma once

#include <QString>
#include <QUrl>

// Fetches an http(s) URL into a file, reading at most maxBytes. Waits for the
// transfer (the window keeps processing events) and gives up after
// timeoutMs without progress. False on any failure: bad scheme, no
// connection, an HTTP error status, a body above maxBytes, a file that can't
// be written. The file is replaced only when the whole body arrived.
bool DownloadToFile(const QUrl& from, const QString& toFile, qint64 maxBytes, int timeoutMs = 15000);
