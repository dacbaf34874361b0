/*
 * Parses CSV text into rows of fields in one forward pass. Each turn of the outer loop reads one
 * field, quoted or bare, and the character after it decides whether the row goes on, ends, or the
 * input is refused. Malformed input gives nullopt, while empty input gives a list with no rows.
 */
#include "support/CsvReader.h"

#include <QString>

std::optional<std::vector<QStringList>> ReadCsv(const QByteArray& bytes)
{
    // A leading byte-order mark says UTF-8, as spreadsheets read it; it is
    // no part of the first field.
    const QByteArray bom("\xef\xbb\xbf");
    const QString text = QString::fromUtf8(bytes.startsWith(bom) ? bytes.mid(bom.size()) : bytes);
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (n == 0)
        return rows;
    while (true) {
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            while (true) {
                if (i >= n)
                    return std::nullopt; // unclosed quote
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r')) {
                if (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\n'))
                    return std::nullopt;
                field += text[i++];
            }
        }
        row << field;
        field.clear();
        // The input may end right after a field, so "a,b" is one row of two. "a," gives "a" and an
        // empty field, as the comma sends the loop round once more.
        if (i >= n) {
            rows.push_back(row);
            return rows;
        }
        if (text[i] == QLatin1Char(',')) {
            ++i;
            continue;
        }
        // Text after a closing quote, as in "a"b, ends up here too and is refused.
        if (text[i] != QLatin1Char('\r') || i + 1 >= n || text[i + 1] != QLatin1Char('\n'))
            return std::nullopt;
        i += 2;
        rows.push_back(row);
        row.clear();
        // A final CR LF closes the last record and does not open an empty one.
        if (i >= n)
            return rows;
    }
}
