#include "report/LogCodec.h"

#include <array>

namespace {

struct Token {
    char16_t Code;
    const char16_t* Text;
};

// Replaced in this order, each through the whole text.
const std::array<Token, 10> Tokens { {
    { 2, u"VERTICAL SCALE" },
    { 3, u" - " },
    { 4, u"MEASURED" },
    { 5, u" mV" },
    { 6, u" \u00B5V" },
    { 7, u"div" },
    { 8, u" MHz" },
    { 14, u"LIMIT" },
    { 15, u"PASS" },
    { 16, u"FAIL" },
} };

constexpr char16_t RunCode = 1;
constexpr int RunBias = 30;
constexpr int MinRun = 3;
constexpr int MaxRun = 255 - RunBias;

bool IsCode(char16_t c)
{
    return (c >= 1 && c <= 8) || (c >= 14 && c <= 16);
}

const Token* TokenForCode(char16_t c)
{
    for (const Token& token : Tokens) {
        if (token.Code == c)
            return &token;
    }
    return nullptr;
}

} // namespace

QString DisplayToLog(const QString& line)
{
    // Runs of blanks are coded first, then the words, each word through the
    // whole line before the next; the stored bytes are what every reader of
    // these logs expects. A run's code pair is never taken into a word: its
    // length character may be a word's first letter ("P" is a run of 50),
    // and a word code there would lose the run. So the words are replaced
    // only in the stretches between runs.
    QString out;
    out.reserve(line.size());
    QString between;
    const auto putWords = [&out, &between] {
        for (const Token& token : Tokens)
            between.replace(QString::fromUtf16(token.Text), QString(QChar(token.Code)));
        out += between;
        between.clear();
    };
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype run = 0;
        while (i + run < n && line.at(i + run) == QLatin1Char(' '))
            ++run;
        if (run >= MinRun) {
            putWords();
            i += run;
            while (run >= MinRun) {
                const int chunk = static_cast<int>(qMin<qsizetype>(run, MaxRun));
                out += QChar(RunCode);
                out += QChar(static_cast<char16_t>(chunk + RunBias));
                run -= chunk;
            }
            between += QString(run, QLatin1Char(' '));
            continue;
        }
        // A stray control character that doubles as a code would expand
        // into something else; it is stored as "?".
        const char16_t c = line.at(i).unicode();
        between += IsCode(c) ? QChar(u'?') : line.at(i);
        ++i;
    }
    putWords();
    return out;
}

bool LogToDisplayChecked(const QString& line, QString* display)
{
    QString out;
    out.reserve(line.size() * 2);
    bool valid = true;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = line.at(i).unicode();
        if (c == RunCode) {
            const int length = i + 1 < n ? line.at(i + 1).unicode() - RunBias : 0;
            if (length < MinRun || length > MaxRun) {
                valid = false;
                continue;
            }
            out += QString(length, QLatin1Char(' '));
            ++i;
        } else if (const Token* token = TokenForCode(c)) {
            out += QStringView(token->Text);
        } else {
            if (c == 0)
                valid = false;
            out += line.at(i);
        }
    }
    if (display)
        *display = out;
    return valid;
}

QString LogToDisplay(const QString& line)
{
    QString display;
    LogToDisplayChecked(line, &display);
    return display;
}
