/*
 * Builds the workbook with libxlsxwriter in a temporary folder, reads the finished file back and
 * checks it before any of it reaches the target. ResultXlsx fills the cells from CsvRow, so both
 * kinds of export carry the same values, and WholeWorkbook then walks the zip and parses each
 * part. WriteResultXlsx replaces the target file only with bytes that passed, so a failed assembly
 * leaves an existing file as it was.
 */
#include "report/ResultXlsx.h"

#include "core/DurableWrite.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <xlsxwriter.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>

namespace {

// Each cell's kind by its column's title.
enum class Cell { Text, Number, Date };

Cell KindOf(const QString& column)
{
    // A title missing from this list falls through to Text, so a new numeric column has to be
    // added here as well.
    static const QStringList numbers { QStringLiteral("Test number"), QStringLiteral("Nominal"),
        QStringLiteral("Lower limit"), QStringLiteral("Upper limit"), QStringLiteral("Reading"),
        QStringLiteral("Trigger level low (V)"), QStringLiteral("Trigger level high (V)") };
    if (numbers.contains(column))
        return Cell::Number;
    return column == QLatin1String("Run date (UTC)") ? Cell::Date : Cell::Text;
}

// Goes from the last byte down to the first: the bytes 34 12 (hex) give 0x1234. The caller must
// have checked that `size` bytes exist at `at`.
quint64 LittleEndian(const QByteArray& bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int k = size - 1; k >= 0; --k)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// One deflated (or stored) member's bytes; false when they do not inflate
// to exactly `size` bytes.
bool Inflate(const QByteArray& packed, int method, quint64 size, QByteArray* out)
{
    if (method == 0) {
        *out = packed;
        return static_cast<quint64>(packed.size()) == size;
    }
    // Method 8 is deflate. The size is read from the file, so it is limited to 256 MiB before a
    // buffer of that size is made.
    if (method != 8 || size > 256u * 1024 * 1024)
        return false;
    out->resize(static_cast<qsizetype>(size));
    z_stream stream {};
    // Negative window bits select raw deflate data, since zip members carry no zlib header or
    // checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out->data());
    stream.avail_out = static_cast<uInt>(out->size());
    // Input and output are both complete, so a single Z_FINISH call has to reach the end of the
    // stream. A member that is cut short, or longer than `size`, gives another result.
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return result == Z_STREAM_END && stream.total_out == size;
}

// Whether the workbook is whole: the zip's end record and central directory
// are in place, and every member inflates to well-formed XML. The library
// can report success on parts the disk cut short while it wrote them to its
// temporary files, or on a zip cut short while it closed it.
bool WholeWorkbook(const QByteArray& bytes)
{
    constexpr qsizetype EndRecord = 22;
    if (bytes.size() < EndRecord)
        return false;
    const qsizetype end = bytes.size() - EndRecord;
    // The end record is 22 bytes long only without a trailing comment, so the comment length at
    // offset 20 must be 0 for the record to start here.
    if (bytes.mid(end, 4) != QByteArrayLiteral("PK\x05\x06") || LittleEndian(bytes, end + 20, 2) != 0)
        return false;
    const quint64 entries = LittleEndian(bytes, end + 10, 2);
    const quint64 directorySize = LittleEndian(bytes, end + 12, 4);
    quint64 at = LittleEndian(bytes, end + 16, 4);
    // The directory must end exactly where the end record starts: with offset 900 and size 100,
    // `end` has to be 1000.
    if (entries == 0 || at + directorySize != static_cast<quint64>(end))
        return false;
    for (quint64 i = 0; i < entries; ++i) {
        const auto p = static_cast<qsizetype>(at);
        // The fixed part of a directory entry is 46 bytes; it must fit before the fields below are
        // read, because LittleEndian does not check its range.
        if (at + 46 > static_cast<quint64>(end) || bytes.mid(p, 4) != QByteArrayLiteral("PK\x01\x02"))
            return false;
        const int method = static_cast<int>(LittleEndian(bytes, p + 10, 2));
        const quint64 packedSize = LittleEndian(bytes, p + 20, 4);
        const quint64 size = LittleEndian(bytes, p + 24, 4);
        const quint64 nameLength = LittleEndian(bytes, p + 28, 2);
        const quint64 extra = LittleEndian(bytes, p + 30, 2) + LittleEndian(bytes, p + 32, 2);
        const quint64 local = LittleEndian(bytes, p + 42, 4);
        // Steps over the variable part to the next entry: a 19-character name without extras takes
        // 46 + 19 = 65 bytes.
        at += 46 + nameLength + extra;
        if (local + 30 > static_cast<quint64>(end))
            return false;
        const auto l = static_cast<qsizetype>(local);
        if (bytes.mid(l, 4) != QByteArrayLiteral("PK\x03\x04"))
            return false;
        // The lengths are read again from the local header, as its extra field can differ in
        // length from the directory's.
        const quint64 data = local + 30 + LittleEndian(bytes, l + 26, 2) + LittleEndian(bytes, l + 28, 2);
        if (data + packedSize > static_cast<quint64>(end))
            return false;
        QByteArray member;
        if (!Inflate(bytes.mid(static_cast<qsizetype>(data), static_cast<qsizetype>(packedSize)), method,
                size, &member))
            return false;
        // The reader has to run to the end, since a truncated document shows its error only there.
        // A part that is not XML, such as an embedded PNG picture, would fail this check.
        QXmlStreamReader xml(member);
        while (!xml.atEnd())
            xml.readNext();
        if (xml.hasError())
            return false;
    }
    // The entries must fill the directory exactly, so an entry count that is too low is caught
    // here.
    return at == static_cast<quint64>(end);
}

QString LibraryError(lxw_error error)
{
    // Copied first, because the calls below may change errno.
    const int err = errno;
    QString why = QString::fromUtf8(lxw_strerror(error));
    // The library's texts name its step; the system's says what went wrong.
    if (err != 0)
        why += QStringLiteral(" (") + ErrnoText(err) + QLatin1Char(')');
    return why;
}

} // namespace

QByteArray ResultXlsx(const ResultRecords& records, const ResultIdentity& identity, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    // The folder is deleted with this object on each way out, so the bytes must be read back
    // before returning.
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("No temporary folder for the workbook: ") + folder.errorString());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("results.xlsx")));
    QByteArray tmpdir = QFile::encodeName(folder.path());

    lxw_workbook_options options {};
    // The library's own temporary pieces go into the same folder and are removed with it.
    options.tmpdir = tmpdir.data();
    // workbook_close frees the book, its sheet and its formats. A return added between here and
    // that call would leak them.
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    if (!book)
        return fail(QStringLiteral("The workbook could not be started."));
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Results");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");

    const QByteArray model = identity.Model.toUtf8();
    const QByteArray serial = identity.Serial.toUtf8();
    const QByteArray title = (identity.Model + QLatin1Char(' ') + identity.Serial).trimmed().toUtf8();
    const QByteArray comments = (QStringLiteral("Run ") + identity.RunId + QStringLiteral(", started ")
        + RunDateText(identity.RunDate) + QStringLiteral(" UTC"))
                                    .toUtf8();
    lxw_doc_properties properties {};
    // The byte arrays are named variables above so that these pointers stay valid until
    // workbook_set_properties has run.
    properties.title = const_cast<char*>(title.constData());
    properties.subject = const_cast<char*>("Performance verification results");
    properties.author = const_cast<char*>("Veriscope");
    properties.keywords = const_cast<char*>(serial.constData());
    properties.category = const_cast<char*>(model.constData());
    properties.comments = const_cast<char*>(comments.constData());
    // Left at zero, the library enters the current time.
    if (identity.RunDate.isValid())
        properties.created = static_cast<time_t>(identity.RunDate.toSecsSinceEpoch());
    workbook_set_properties(book, &properties);

    const QStringList& columns = ResultCsvColumns();
    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), columns[c].toUtf8().constData(), bold);
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t row = 1;
    for (const ResultRecord& record : records) {
        const QStringList fields = CsvRow(record, identity);
        for (int c = 0; c < fields.size(); ++c) {
            const QString& field = fields[c];
            // A missing value leaves the cell blank instead of holding an empty text.
            if (field.isEmpty())
                continue;
            const auto col = static_cast<lxw_col_t>(c);
            bool ok = false;
            // The CSV's shortest text read back: 0.2, not the float's 0.200000003.
            const Cell kind = KindOf(columns.value(c));
            const double number = kind == Cell::Number ? field.toDouble(&ok) : 0.0;
            // An infinite value parses but cannot be a number cell, so it is written as text
            // below.
            if (ok && std::isfinite(number)) {
                worksheet_write_number(sheet, row, col, number, nullptr);
            } else if (kind == Cell::Date && identity.RunDate.isValid()) {
                // Excel dates carry no time zone, so the UTC clock time is written, as the column
                // title says. Milliseconds are dropped, as in RunDateText.
                const QDateTime utc = identity.RunDate.toUTC();
                lxw_datetime when { utc.date().year(), utc.date().month(), utc.date().day(),
                    utc.time().hour(), utc.time().minute(), static_cast<double>(utc.time().second()) };
                worksheet_write_datetime(sheet, row, col, &when, date);
            } else {
                worksheet_write_string(sheet, row, col, field.toUtf8().constData(), nullptr);
            }
        }
        ++row;
    }
    // The widths go by position: test name, setting, then run date and run id. They must follow if
    // columns move.
    worksheet_set_column(sheet, 1, 1, 34, nullptr);
    worksheet_set_column(sheet, 3, 3, 26, nullptr);
    worksheet_set_column(sheet, 13, 14, 20, nullptr);

    // Cleared so that LibraryError cannot report an error left over from an earlier call.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR)
        return fail(QStringLiteral("The workbook could not be assembled: ") + LibraryError(closed));
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The workbook could not be read back: ") + FileErrorText(file));
    QByteArray bytes = file.readAll();
    // Also catches a read that ended early, as readAll returns just the bytes it got.
    if (!WholeWorkbook(bytes))
        return fail(QStringLiteral("The workbook came out cut short (") + QString::number(bytes.size())
            + QStringLiteral(" bytes); the disk may be full."));
    return bytes;
}

bool WriteResultXlsx(
    const QString& fileName, const ResultRecords& records, const ResultIdentity& identity, QString* error)
{
    QString why;
    const QByteArray bytes = ResultXlsx(records, identity, &why);
    // An empty reason means the assembly succeeded; only then is the target file touched.
    if (why.isEmpty())
        why = ReplaceFileDurably(fileName, bytes);
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}
