#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <vector>

// A strict RFC 4180 reader, so that a test reads a written file back as any
// spreadsheet would: records end in CR LF (the last one may not), a field
// with a comma, a quote, CR or LF is quoted with its quotes doubled, and
// nothing else is accepted (a bare quote, a lone CR or LF outside quotes, text
// after a closing quote, an unclosed quote). UTF-8, after an optional
// byte-order mark.
std::optional<std::vector<QStringList>> ReadCsv(const QByteArray& bytes);
