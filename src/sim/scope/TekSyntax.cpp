/*
 * Takes command messages apart and writes numbers and headers in the scope's notation.
 * SplitMessage cuts a message into units and completes shortened headers from the unit before. The
 * table code then compares words by MatchMnemonic, whose patterns mark the short form by capitals,
 * and HeaderForm turns the same patterns back into text. Arguments go through SplitArguments and
 * then ParseNumber or ParseQuoted. Syntax errors in a message are thrown as CommandError, while
 * the match and parse functions return false and leave their output untouched.
 */
#include "sim/scope/TekSyntax.h"

#include <QRegularExpression>
#include <cmath>

namespace Tek {

namespace {

// Splits at `separator` outside quoted strings. Throws on an open quote.
QStringList SplitOutsideQuotes(const QString& text, QChar separator)
{
    QStringList parts;
    QString current;
    QChar quote;
    for (QChar c : text) {
        // Inside quotes everything is kept, the quotes included, since ParseQuoted needs them
        // later. A doubled quote closes the string and opens it again at once, so it needs no case
        // of its own.
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            current += c;
        } else if (c == separator) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!quote.isNull())
        throw CommandError { 102, QStringLiteral("Syntax error; unterminated string") };
    // The last part is added even if it is empty, so "a,,b" gives three parts and an empty text
    // gives one.
    parts << current;
    return parts;
}

struct PatternParts {
    QString Short;
    QString Long;
    int Suffix = 0; // 0 none, 1 required, 2 optional
};

// Splits a pattern into its forms: TRIGger gives TRIG and TRIGGER, and CH<x> gives CH for both
// with a required number. The short form ends before the first lower-case letter, so a pattern
// must start with its capitals.
PatternParts Parse(const QString& pattern)
{
    PatternParts p;
    QString body = pattern;
    if (body.endsWith(QStringLiteral("<x>"))) {
        p.Suffix = 1;
        body.chop(3);
    } else if (body.endsWith(QStringLiteral("<x?>"))) {
        p.Suffix = 2;
        body.chop(4);
    }
    int i = 0;
    while (i < body.size() && !body[i].isLower())
        ++i;
    p.Short = body.left(i);
    p.Long = body.toUpper();
    return p;
}

bool MatchOne(const QString& pattern, const QString& token, int* suffix)
{
    const PatternParts p = Parse(pattern);
    QString word = token.toUpper();
    // Stays 1 when an optional number is left out or the pattern takes none.
    int number = 1;
    if (p.Suffix != 0) {
        int digits = 0;
        while (digits < word.size() && word[word.size() - 1 - digits].isDigit())
            ++digits;
        if (digits == 0 && p.Suffix == 1)
            return false;
        if (digits > 0) {
            bool ok = false;
            // Fails when the digits do not fit an int, and the token then counts as no match.
            number = word.right(digits).toInt(&ok);
            if (!ok)
                return false;
            word.chop(digits);
        }
    }
    // The word must contain the whole short form and be a beginning of the long one. For TRIGger,
    // TRIG, TRIGG and TRIGGER match, but TRI and TRIGGERS do not.
    if (word.isEmpty() || !word.startsWith(p.Short) || !p.Long.startsWith(word))
        return false;
    if (suffix)
        *suffix = number;
    return true;
}

} // namespace

// Cuts a message into units with full header paths. After "TRIG:MAI:LEV 1", the unit "MOD NORM"
// gets the path TRIG, MAI, MOD.
std::vector<Unit> SplitMessage(const QByteArray& message)
{
    QString text = QString::fromLatin1(message);
    // The message terminator (a line feed with or without EOI) is not part of it.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);

    std::vector<Unit> units;
    QStringList path; // header path of the last non-common unit
    for (const QString& raw : SplitOutsideQuotes(text, QLatin1Char(';'))) {
        const QString unitText = raw.trimmed();
        if (unitText.isEmpty())
            continue;
        Unit unit;
        unit.Text = unitText;
        int end = 0;
        while (end < unitText.size() && !unitText[end].isSpace())
            ++end;
        QString header = unitText.left(end);
        unit.Arguments = unitText.mid(end).trimmed();
        if (header.endsWith(QLatin1Char('?'))) {
            unit.Query = true;
            header.chop(1);
        }
        // A common command such as *OPC does not touch `path`, so the unit after it still
        // continues from the one before.
        if (header.startsWith(QLatin1Char('*'))) {
            unit.Common = true;
            unit.Path = { header.toUpper() };
            units.push_back(unit);
            continue;
        }
        QStringList tokens;
        if (header.startsWith(QLatin1Char(':'))) {
            tokens = header.mid(1).split(QLatin1Char(':'));
        } else {
            // The last word of the previous path is the command itself, so only the words before
            // it are carried over. A leading colon starts again from the root instead.
            tokens = path.isEmpty() ? QStringList() : path.mid(0, path.size() - 1);
            tokens += header.split(QLatin1Char(':'));
        }
        // Refuses empty words, as in "TRIG::MAI", and a question mark anywhere but at the end,
        // where it has already been removed.
        for (const QString& token : tokens)
            if (token.isEmpty() || token.contains(QLatin1Char('?')))
                throw CommandError { 102, QStringLiteral("Syntax error; ") + unitText };
        unit.Path = tokens;
        path = tokens;
        units.push_back(unit);
    }
    return units;
}

bool MatchMnemonic(const QString& pattern, const QString& token, int* suffix)
{
    for (const QString& alternative : pattern.split(QLatin1Char('|')))
        if (MatchOne(alternative, token, suffix))
            return true;
    return false;
}

QString HeaderForm(const QString& pattern, int suffix, bool longForm)
{
    // Only the first of the alternatives separated by | is used for output; the others serve
    // matching alone.
    const PatternParts p = Parse(pattern.section(QLatin1Char('|'), 0, 0));
    QString form = longForm ? p.Long : p.Short;
    if (p.Suffix != 0)
        form += QString::number(suffix);
    return form;
}

QStringList SplitArguments(const QString& arguments)
{
    // Without this, a command with no arguments would seem to have one empty argument.
    if (arguments.trimmed().isEmpty())
        return {};
    QStringList parts = SplitOutsideQuotes(arguments, QLatin1Char(','));
    for (QString& part : parts)
        part = part.trimmed();
    return parts;
}

bool ParseNumber(const QString& text, double* value)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Catches numbers that have the right form but are too large for a double, such as 1E999.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool ParseQuoted(const QString& text, QString* value)
{
    if (text.size() < 2)
        return false;
    const QChar quote = text.front();
    if ((quote != QLatin1Char('"') && quote != QLatin1Char('\'')) || text.back() != quote)
        return false;
    QString inner = text.mid(1, text.size() - 2);
    const QString doubled = QString(quote) + quote;
    // A lone quote inside would have ended the string.
    QString check = inner;
    // Once the doubled quotes are taken out, a quote that remains stood alone. With double quotes
    // outside, say ""hi"" inside passes and becomes say "hi".
    check.replace(doubled, QString());
    if (check.contains(quote))
        return false;
    inner.replace(doubled, QString(quote));
    *value = inner;
    return true;
}

// Gives four decimals and an exponent, so 0.0005 becomes 5.0000E-04. Infinities, NaN and values of
// size NotValid or more all become 9.9E37.
QString FormatNr3(double value)
{
    if (!std::isfinite(value) || std::abs(value) >= NotValid)
        return QStringLiteral("9.9E37");
    return QString::asprintf("%.4E", value);
}

} // namespace Tek
