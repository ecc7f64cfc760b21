/*
 * Reads the user tables of an Access file through libmdb and writes them into a SQLite file or, as
 * frames, into a file descriptor. Both entry points build a Converter and call run(), which opens
 * and checks the source, then takes the user tables in catalogue order: plan the columns, copy the
 * rows, compare the row count, add the indexes. Both row writers draw on forEachRow(), whose
 * checks turn damage into a Failure rather than a short copy. A table is first written with its
 * autonumber as key, and once more without if the values do not rise. The entry points turn a
 * Failure into an Outcome. The members hold the state of one table at a time, so tables cannot be
 * copied side by side in one Converter.
 */
#include "db/access_reader.h"

#include "db/copy_text.h"

// clang-format off
#include <glib.h>
#include <mdbtools.h>
// clang-format on
#include <sqlite3.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orbita::db::access {
namespace {

constexpr int kOffsetMask = 0x1fff;       // row offsets carry flags in their top bits
// Tested on the offset as mdb_find_row() returns it. The flag lies outside kOffsetMask (0x4FA0
// masked is 0x0FA0), so masking first would make deleted rows look live.
constexpr int kDeletedRow = 0x4000;
constexpr int kLongValueHeader = 12;      // memo and OLE fields: length, page/row, reserved
constexpr int kDecimalSize = 17;          // sign byte and four 32-bit words
constexpr int kAccessEpochToUnix = 25569; // days from 1899-12-30 to 1970-01-01
constexpr long long kLastAccessDay = 2958465; // 9999-12-31

// Builds the value byte by byte, because fields start at any offset in a page and a cast pointer
// could be misaligned. The bytes 01 02 00 00 give 0x0201, that is 513.
std::uint32_t le32(const unsigned char *p)
{
    // Each byte is widened before its shift: promoted to a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::int64_t le64(const unsigned char *p)
{
    std::uint64_t v = 0;
    // From the last byte down, so that the byte at the lowest address ends up lowest. The sum is
    // kept unsigned and turned signed only at the end.
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return static_cast<std::int64_t>(v);
}

double leDouble(const unsigned char *p)
{
    std::uint64_t bits = static_cast<std::uint64_t>(le64(p));
    double d;
    // Copying the bits is the defined way to reread an integer as a floating point number; a cast
    // pointer would break the aliasing rules.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float leFloat(const unsigned char *p)
{
    std::uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A decimal number as libmdb writes it ("-123.4500"), read whatever the
// process's locale says about decimal points.
bool parseDecimal(const char *text, double *value)
{
    // Made at the first call and kept for the life of the process. With a decimal comma in force,
    // plain strtod() would stop at the point and read "-123.4500" as -123.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    if (!cLocale)
        return false;
    char *end = nullptr;
    *value = strtod_l(text, &end, cLocale);
    // False only when no number could be read at all; whatever follows the number is ignored.
    // Callers store Null on false.
    return end != text;
}

// ---- text -------------------------------------------------------------------

void appendCodePoint(std::string &out, std::uint32_t cp)
{
    // UTF-8 by size of the code point, one to four bytes. U+00E9 takes the second branch: 0xC0 | 3
    // and 0x80 | 0x29 give C3 A9. Surrogates are not refused here, so the caller has to filter
    // them first, as Utf16Sink does.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        // Four bytes, reached for pairs joined by Utf16Sink: U+1F600 becomes F0 9F 98 80.
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// UTF-16 code units to UTF-8; a surrogate without its partner becomes U+FFFD.
class Utf16Sink {
public:
    explicit Utf16Sink(std::string &out) : out_(out) {}
    // A high surrogate at the very end of a text is written only here, so the output string is
    // complete only once the sink is gone. The string must outlive the sink.
    ~Utf16Sink() { flush(); }
    void put(std::uint32_t unit)
    {
        if (high_) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Each half carries ten bits, counted from U+10000. D83D DE00 gives 0x10000 +
                // (0x3D << 10) + 0x200 = U+1F600.
                appendCodePoint(out_, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
                high_ = 0;
                return;
            }
            // The waiting high surrogate got no partner. It is written as U+FFFD before the
            // current unit is looked at, so the order of characters holds and the unit itself is
            // not lost.
            flush();
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            high_ = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            appendCodePoint(out_, 0xFFFD);
        else
            appendCodePoint(out_, unit);
    }
    void flush()
    {
        if (high_)
            appendCodePoint(out_, 0xFFFD);
        high_ = 0;
    }

private:
    std::string &out_;
    // The high surrogate waiting for its partner. 0 can stand for "none" because a high surrogate
    // is at least 0xD800.
    std::uint32_t high_ = 0;
};

// Jet 4 and ACE texts: UTF-16LE, or, after the mark FF FE, "compressed": runs
// of one-byte characters (U+0000..U+00FF) and of two-byte characters, each
// zero byte switching between the two.
void decodeUnicodeText(const unsigned char *src, std::size_t len, std::string &out)
{
    out.clear();
    Utf16Sink sink(out);
    // The mark itself is no part of the text, and reading starts in one-byte mode. For example FF
    // FE 41 42 00 AC 20 00 43 gives "AB", then U+20AC from the two-byte run, then "C".
    if (len >= 2 && src[0] == 0xFF && src[1] == 0xFE) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < len) {
            // The switch is looked for before either mode reads a character, so a zero byte at the
            // start of a unit is always a switch and is not written out.
            if (src[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                sink.put(src[i]);
                ++i;
            } else if (i + 1 < len) {
                sink.put(std::uint32_t(src[i]) | std::uint32_t(src[i + 1]) << 8);
                i += 2;
            } else {
                // A single byte left over in two-byte mode is half a character and is dropped.
                break;
            }
        }
    } else {
        // The bound i + 1 < len keeps the second byte inside the text; an odd last byte is left
        // out.
        for (std::size_t i = 0; i + 1 < len; i += 2)
            sink.put(std::uint32_t(src[i]) | std::uint32_t(src[i + 1]) << 8);
    }
}

// ---- the conversion -----------------------------------------------------------

enum class Kind { ShortText, Memo, Integer, Double, Currency, DateTime, Boolean, Binary, Guid, Decimal, Other };

// How one column is read and written. Its place in the plan vector is the column's place in the
// table, which is also its place in the INSERT and in a stream's row. The MdbColumn belongs to the
// table definition, so a plan must not be used after that is freed.
struct ColumnPlan {
    MdbColumn *col = nullptr;
    Kind kind = Kind::Other;
    // The type as the CREATE TABLE or the stream's table definition spells it. An autonumber
    // column is declared differently by copyTable(), which then passes over this text.
    std::string declared;
    bool autoNumber = false;
    std::string text;  // the bound value of text and binary kinds, kept until the row is stored
};

// Carries the reason for giving up from any depth of the converter to the entry points. It is not
// derived from std::exception, so a handler for that type would not catch it.
class Failure {
public:
    Failure(Status status, std::string message) : status(status), message(std::move(message)) {}
    Status status;
    std::string message;
};

// Table and column names come from the file and may hold spaces, keywords or quotes. A quote
// inside is doubled, so that a"b becomes "a""b" and cannot end the identifier early.
std::string quoteIdentifier(const char *name)
{
    std::string q = "\"";
    for (const char *p = name; *p; ++p) {
        if (*p == '"')
            q += '"';
        q += *p;
    }
    q += '"';
    return q;
}

// Rows of a table stream go out in pieces of about this size.
constexpr std::size_t kStreamChunk = 256 * 1024;

// One conversion, run once. streamFd decides the output for the whole run: below 0 the SQLite
// connection is opened and used, otherwise db_ stays null and no SQLite call may be made. The path
// pointers and the context are borrowed and must stay valid as long as the converter.
class Converter {
public:
    // Into the SQLite file `sqlitePath`, or, with `streamFd` >= 0, as frames
    // into that file descriptor.
    Converter(const char *accessPath, const char *sqlitePath, ProgressFn progress, void *context, int streamFd = -1)
        : accessPath_(accessPath), sqlitePath_(sqlitePath), progress_(progress), context_(context), streamFd_(streamFd)
    {
    }
    // Also the clean-up after a Failure thrown from run(): the constructor has finished by then,
    // so this runs while the exception passes. An open transaction is not committed here.
    ~Converter()
    {
        if (db_)
            sqlite3_close(db_);
        if (mdb_)
            mdb_close(mdb_);
    }

    void run();
    long long tables() const { return tables_; }
    long long rows() const { return rows_; }

private:
    // Writing ---------------------------------------------------------------
    void exec(const std::string &sql)
    {
        char *msg = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            // The message is copied into a string before sqlite3_free() releases it. SQLite may
            // leave msg null, and then the connection's own error text is used.
            std::string text = msg ? msg : sqlite3_errmsg(db_);
            sqlite3_free(msg);
            throw Failure(TargetFailed, "SQLite: " + text);
        }
    }
    [[noreturn]] void sqliteFailure(const char *what)
    {
        // sqlite3_errmsg() describes the latest call on the connection, so this must be called
        // before any other SQLite call. The text is copied because the connection is closed while
        // the exception passes.
        throw Failure(TargetFailed, std::string(what) + ": " + sqlite3_errmsg(db_));
    }

    // Reading ---------------------------------------------------------------
    void openSource();
    std::vector<ColumnPlan> planColumns(MdbTableDef *table);
    // Copies the rows of one table; false when the autonumber column turned
    // out not to rise in table order (the table is then dropped again).
    bool copyTable(MdbTableDef *table, std::vector<ColumnPlan> &plan, bool keyOnAutoNumber);
    // Calls onRow for each live row of the table, page by page, with its
    // fields in `fields`, until onRow returns false (then returns false).
    // Fails naming the table when a row or a page its usage map lists cannot
    // be read: nothing passes as whole that is not.
    template <typename RowFn>
    bool forEachRow(MdbTableDef *table, std::vector<MdbField> &fields, RowFn &&onRow);
    void checkUsageMap(MdbTableDef *table);
    bool readToTheEnd(MdbTableDef *table);
    void checkCatalogue();
    [[noreturn]] void damaged(const char *table, const std::string &what);
    void copyIndexes(MdbTableDef *table, const std::vector<ColumnPlan> &plan, bool keyOnAutoNumber);
    // The stream's counterparts of copyTable() and copyIndexes().
    bool streamTable(MdbTableDef *table, std::vector<ColumnPlan> &plan, bool keyOnAutoNumber);
    void streamIndexes(MdbTableDef *table, const std::vector<ColumnPlan> &plan, bool keyOnAutoNumber);
    void appendCopyValue(std::string &out, ColumnPlan &c, const MdbField *f);
    void send(char type, const std::string &data = {})
    {
        // A failed write is the sign that the other end no longer reads. Throwing ends the copy
        // there instead of reading the rest of the file for no one.
        if (!writeFrame(streamFd_, type, data.data(), data.size()))
            throw Failure(TargetFailed, "the reader of the copy has gone");
    }
    bool streaming() const { return streamFd_ >= 0; }
    bool readLongValue(int start, int size, std::string &out);
    void decodeText(const unsigned char *src, std::size_t len, std::string &out);
    void bindValue(sqlite3_stmt *stmt, int index, ColumnPlan &c, const MdbField &f);
    void tick()
    {
        if (progress_)
            progress_(context_);
    }

    const char *accessPath_;
    const char *sqlitePath_;
    ProgressFn progress_;
    void *context_;
    MdbHandle *mdb_ = nullptr;
    sqlite3 *db_ = nullptr;
    bool jet3_ = false;
    // Whole pages in the file, set by openSource(). Page numbers run from 0 to one below it, and
    // readLongValue() uses it as the limit for a chain.
    unsigned long pageCount_ = 0;
    // Room for converting Jet 3 texts, kept between calls and only ever enlarged, so that a text
    // does not cost an allocation each time.
    std::vector<char> iconvBuffer_;
    long long tables_ = 0;
    long long rows_ = 0;
    long long tableRows_ = 0;  // rows of the table being copied
    int streamFd_ = -1;
    std::string rowsOut_;      // rows of the stream not yet sent
    long long highestKey_ = 0; // of the table being streamed
};

// Must run before anything else: it sets the handle, the Jet version and the page count that the
// reading methods rely on.
void Converter::openSource()
{
    struct stat st {};
    // Asked first because it leaves a reason in errno, such as a missing file, which a null from
    // mdb_open() alone would not tell. The size is needed below as well.
    if (stat(accessPath_, &st) != 0)
        throw Failure(SourceUnreadable, std::string("cannot be read: ") + std::strerror(errno));
    mdb_ = mdb_open(accessPath_, MDB_NOFLAGS);
    if (!mdb_)
        throw Failure(SourceUnreadable, "libmdb does not recognise it as an Access database");
    jet3_ = mdb_->f->jet_version == MDB_VER_JET3;
    // An Access file is a whole number of pages; anything else was cut short.
    const auto pageSize = static_cast<long long>(mdb_->fmt->pg_size);
    // With pages of 4096 bytes, a file of 10240 bytes is two and a half pages and is refused here,
    // before any table is read.
    if (st.st_size % pageSize != 0)
        throw Failure(SourceUnreadable, "its size of " + std::to_string(st.st_size) +
                                            " bytes is not a whole number of pages of " + std::to_string(pageSize) +
                                            " bytes (the file is cut short or damaged)");
    pageCount_ = static_cast<unsigned long>(st.st_size / pageSize);
    // An empty catalogue is an error too, so that a file with unreadable contents does not pass as
    // a database without tables.
    if (!mdb_read_catalog(mdb_, MDB_ANY) || mdb_->num_catalog == 0)
        throw Failure(SourceUnreadable, "its catalogue of tables cannot be read");
    checkCatalogue();
}

void Converter::damaged(const char *table, const std::string &what)
{
    throw Failure(SourceUnreadable,
                  std::string("the table \"") + table + "\" cannot be read whole: " + what + " (the file is damaged)");
}

// libmdb reads the catalogue as far as its pages go and stops quietly where
// one is missing; the catalogue table is read again here to tell.
void Converter::checkCatalogue()
{
    // A catalogue entry made by hand, since the catalogue cannot be looked up in itself: its
    // definition is at page 2. The entry stays on the stack and is declared before the guard
    // below, so the table is freed while the entry still exists.
    MdbCatalogEntry entry{};
    entry.mdb = mdb_;
    std::snprintf(entry.object_name, sizeof entry.object_name, "%s", "MSysObjects");
    entry.object_type = MDB_TABLE;
    entry.table_pg = 2;
    MdbTableDef *table = mdb_read_table(&entry);
    if (!table)
        throw Failure(SourceUnreadable, "its catalogue of tables cannot be read");
    struct TableFree {
        MdbTableDef *t;
        ~TableFree() { mdb_free_tabledef(t); }
    } tableFree{table};
    if (!mdb_read_columns(table) || table->num_cols == 0)
        throw Failure(SourceUnreadable, "its catalogue of tables cannot be read");
    std::vector<MdbField> fields(table->num_cols + 1);
    // The rows themselves are not used. The walk is done for its checks, which throw when a page
    // or row of the catalogue cannot be read.
    forEachRow(table, fields, [] { return true; });
}

// The usage map lists the table's data pages: a bitmap from a first page, or
// the pages of further bitmaps.
void Converter::checkUsageMap(MdbTableDef *table)
{
    const unsigned char *map = table->usage_map;
    if (!map || table->map_sz < 1)
        damaged(table->name, "it has no page map");
    // A map of type 0 starts with its type byte and the four-byte number of its first page, so
    // fewer than 5 bytes cannot hold even the fixed part.
    if (map[0] == 0 && table->map_sz < 5)
        damaged(table->name, "its page map is cut short");
    // Type 1 holds four-byte page numbers after the type byte. In a file of 10 pages the numbers 0
    // to 9 pass and 10 is refused. The loop stops at the last complete entry.
    if (map[0] == 1) {
        for (std::size_t at = 1; at + 4 <= table->map_sz; at += 4) {
            const std::uint32_t page = le32(map + at);
            if (page >= pageCount_)
                damaged(table->name, "its page map lists page " + std::to_string(page) + " of a file of " +
                                         std::to_string(pageCount_) + " pages");
        }
    }
}

// After the last page libmdb gave, the map must list no further page: one it
// lists but could not read means the table ended early.
bool Converter::readToTheEnd(MdbTableDef *table)
{
    const unsigned char type = table->usage_map[0];
    if (type != 0 && type != 1)
        return true;  // libmdb read the file page by page to its end
    // Asks the map for the page after the last one read. 0 means that there is none, so the table
    // was read whole; any other answer counts as a table that ended early.
    return mdb_map_find_next(mdb_, table->usage_map, static_cast<unsigned>(table->map_sz), table->cur_phys_pg) == 0;
}

// The common row walk of copyTable(), streamTable() and checkCatalogue(). `fields` needs at least
// num_cols elements and is overwritten for each row. Its offsets point into libmdb's current page,
// so onRow has to use or copy the values before it returns.
template <typename RowFn>
bool Converter::forEachRow(MdbTableDef *table, std::vector<MdbField> &fields, RowFn &&onRow)
{
    // Comes first because readToTheEnd() reads the first byte of the map without checking that
    // there is a map.
    checkUsageMap(table);
    const int rowCountOffset = mdb_->fmt->row_count_offset;
    const int pageSize = mdb_->fmt->pg_size;
    // The same table may be walked twice, when run() repeats it without the autonumber key.
    // Without the rewind the second walk would go on where the first one stopped.
    mdb_rewind_table(table);
    while (mdb_read_next_dpg(table)) {
        const std::string page = "page " + std::to_string(table->cur_phys_pg);
        const unsigned rows = static_cast<unsigned>(mdb_get_int16(mdb_->pg_buf, rowCountOffset));
        for (unsigned r = 0; r < rows; ++r) {
            int rowStart = 0;
            size_t rowSize = 0;
            if (mdb_find_row(mdb_, static_cast<int>(r), &rowStart, &rowSize) != 0)
                damaged(table->name, "row " + std::to_string(r) + " of " + page + " lies outside the page");
            // Deleted rows are passed over before the size is looked at, so an empty deleted row
            // is not taken for damage.
            if (rowStart & kDeletedRow)
                continue;
            if (rowSize == 0)
                damaged(table->name, "row " + std::to_string(r) + " of " + page + " is empty");
            rowStart &= kOffsetMask;
            if (mdb_crack_row(table, rowStart, rowSize, fields.data()) < 0)
                damaged(table->name, "row " + std::to_string(r) + " of " + page + " cannot be taken apart");
            for (unsigned i = 0; i < table->num_cols; ++i) {
                const MdbField &f = fields[i];
                // The writers read at pg_buf + start without a check of their own and rely on this
                // one. Start is compared first so that the subtraction cannot go below zero. On a
                // page of 4096 bytes, a value of 100 bytes at 4000 is refused, because only 96 are
                // left.
                if (f.start < 0 || f.siz < 0 || f.start > pageSize || f.siz > pageSize - f.start)
                    damaged(table->name, "a value of row " + std::to_string(r) + " of " + page +
                                             " lies outside the page");
            }
            // Stopping early is the caller's wish and no damage, so the check for unread pages is
            // skipped.
            if (!onRow())
                return false;
        }
    }
    if (!readToTheEnd(table))
        damaged(table->name, "its page " +
                                 std::to_string(mdb_map_find_next(mdb_, table->usage_map,
                                                                  static_cast<unsigned>(table->map_sz),
                                                                  table->cur_phys_pg)) +
                                 " is missing or cannot be read");
    return true;
}

// One entry per column in the order of table->columns. The later steps index the plan by column
// number, so no column may be left out, not even one of an unknown type, which is carried as raw
// bytes.
std::vector<ColumnPlan> Converter::planColumns(MdbTableDef *table)
{
    std::vector<ColumnPlan> plan(table->num_cols);
    for (unsigned i = 0; i < table->num_cols; ++i) {
        ColumnPlan &c = plan[i];
        c.col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        switch (c.col->col_type) {
        case MDB_BOOL: c.kind = Kind::Boolean; c.declared = "BOOLEAN"; break;
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_COMPLEX:  // the key of the row's values in a hidden table
            c.kind = Kind::Integer;
            c.declared = "INTEGER";
            // Only a four-byte autonumber counts. copyTable() and streamTable() read the key as
            // exactly four bytes.
            c.autoNumber = c.col->col_type == MDB_LONGINT && c.col->is_long_auto;
            break;
        case MDB_FLOAT:
        case MDB_DOUBLE: c.kind = Kind::Double; c.declared = "DOUBLE"; break;
        case MDB_MONEY: c.kind = Kind::Currency; c.declared = "CURRENCY"; break;
        case MDB_NUMERIC:
            c.kind = Kind::Decimal;
            c.declared = "DECIMAL(" + std::to_string(c.col->col_prec) + "," + std::to_string(c.col->col_scale) + ")";
            break;
        case MDB_DATETIME: c.kind = Kind::DateTime; c.declared = "DATETIME"; break;
        case MDB_TEXT: {
            // Jet 3 counts the declared length in bytes of its code page, later
            // versions in bytes of UCS-2.
            int chars = jet3_ ? c.col->col_size : c.col->col_size / 2;
            c.kind = Kind::ShortText;
            c.declared = "VARCHAR(" + std::to_string(chars > 0 ? chars : 255) + ")";
            break;
        }
        case MDB_MEMO: c.kind = Kind::Memo; c.declared = "LONGTEXT"; break;
        case MDB_OLE:
        case MDB_BINARY: c.kind = Kind::Binary; c.declared = "LONGBINARY"; break;
        case MDB_REPID: c.kind = Kind::Guid; c.declared = "GUID"; break;
        // The bytes are kept as they are, so that a type this code does not know still reaches the
        // copy.
        default: c.kind = Kind::Other; c.declared = "LONGBINARY"; break;
        }
    }
    return plan;
}

// A memo or OLE value: a 12-byte header in the row (flags and length, the page
// and row of the data), then the bytes inline, in one row of a long-value page,
// or in a chain of such rows each starting with the page and row of the next.
bool Converter::readLongValue(int start, int size, std::string &out)
{
    // Cleared first, so that a value shorter than its header comes out as empty and true, and the
    // previous row's value does not linger.
    out.clear();
    if (size < kLongValueHeader)
        return true;
    const unsigned char *head = mdb_->pg_buf + start;
    const std::uint32_t word = le32(head);
    // The low 30 bits are the length, the top two say where the bytes are: the highest bit means
    // inline, the next one a single row elsewhere, neither a chain.
    const std::uint32_t total = word & 0x3FFFFFFF;
    if (word & 0x80000000u) {
        out.assign(reinterpret_cast<const char *>(head + kLongValueHeader), size - kLongValueHeader);
        return true;
    }
    // Page and row stay packed in one number, as mdb_find_pg_row() takes them. The caller goes on
    // to read other fields from pg_buf after this method, so the row's own page has to remain
    // there while the value is fetched.
    int pgRow = static_cast<int>(le32(head + 4));
    void *buf = nullptr;
    int offset = 0;
    size_t len = 0;
    if (word & 0x40000000u) {
        // A row shorter than the stated length would silently cut the value, so it counts as
        // unreadable.
        if (mdb_find_pg_row(mdb_, pgRow, &buf, &offset, &len) != 0 || len < total)
            return false;
        out.assign(static_cast<const char *>(buf) + offset, len);
        return true;
    }
    if (word & 0xC0000000u)
        return false;
    // A chain longer than the file has pages is a loop in a damaged file.
    for (unsigned long hops = 0; pgRow != 0; ++hops) {
        if (hops > pageCount_)
            return false;
        if (mdb_find_pg_row(mdb_, pgRow, &buf, &offset, &len) != 0 || len < 4)
            return false;
        const unsigned char *row = static_cast<const unsigned char *>(buf) + offset;
        // The first four bytes of a row are the pointer to the next, the rest is data. For a total
        // of 5000, rows of 3004 and 2004 bytes give 3000 + 2000 and fit exactly; a row that would
        // pass the total is not added.
        if (out.size() + len - 4 > total)
            break;  // as libmdb does: the chain runs past the stated length
        out.append(reinterpret_cast<const char *>(row + 4), len - 4);
        pgRow = static_cast<int>(le32(row));
        // A long value can take many pages within a single row, so progress is shown per hop;
        // otherwise the process watching for stalls might see nothing for too long.
        tick();
    }
    return out.size() >= total;  // a chain that ends early lost the rest of the value
}

void Converter::decodeText(const unsigned char *src, std::size_t len, std::string &out)
{
    if (!jet3_) {
        decodeUnicodeText(src, len, out);
        return;
    }
    // Jet 3 texts are in the database's code page; libmdb knows which.
    const std::size_t need = len * 4 + 1;
    if (iconvBuffer_.size() < need)
        iconvBuffer_.resize(need);
    int n = mdb_unicode2ascii(mdb_, reinterpret_cast<const char *>(src), len, iconvBuffer_.data(), need);
    // A result of zero or less gives an empty text. The length is taken from n, not from the size
    // of the buffer, which may be larger from an earlier call.
    out.assign(iconvBuffer_.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Binds one value to parameter `index`, counted from 1. appendCopyValue() makes the same choices
// for a stream, so a change to how a kind is read belongs in both.
void Converter::bindValue(sqlite3_stmt *stmt, int index, ColumnPlan &c, const MdbField &f)
{
    const unsigned char *p = mdb_->pg_buf + f.start;
    int rc = SQLITE_OK;
    // A boolean keeps its value in the row's null mask: a set bit is true.
    if (c.kind == Kind::Boolean) {
        // Looked at before the Null test, because for this kind is_null is the value itself. In
        // the other order each false would be stored as NULL.
        rc = sqlite3_bind_int(stmt, index, f.is_null ? 0 : 1);
    } else if (f.is_null) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        // A stored value shorter than its type needs becomes Null, which keeps the reads below
        // from running into the neighbouring bytes.
        const auto fixedSize = [&](int n) { return f.siz >= n; };
        switch (c.kind) {
        case Kind::Integer:
            if (c.col->col_type == MDB_BYTE && fixedSize(1))
                rc = sqlite3_bind_int(stmt, index, p[0]);
            else if (c.col->col_type == MDB_INT && fixedSize(2))
                rc = sqlite3_bind_int(stmt, index, static_cast<std::int16_t>(p[0] | p[1] << 8));
            else if (fixedSize(4))
                rc = sqlite3_bind_int64(stmt, index, static_cast<std::int32_t>(le32(p)));
            else
                rc = sqlite3_bind_null(stmt, index);
            break;
        case Kind::Double:
            if (c.col->col_type == MDB_FLOAT && fixedSize(4))
                rc = sqlite3_bind_double(stmt, index, static_cast<double>(leFloat(p)));
            else if (c.col->col_type == MDB_DOUBLE && fixedSize(8))
                rc = sqlite3_bind_double(stmt, index, leDouble(p));
            else
                rc = sqlite3_bind_null(stmt, index);
            break;
        case Kind::Currency:
            // Currency is a count of ten-thousandths; the nearest double keeps
            // all four decimals.
            rc = fixedSize(8) ? sqlite3_bind_double(stmt, index, static_cast<double>(le64(p)) / 10000.0)
                              : sqlite3_bind_null(stmt, index);
            break;
        case Kind::Decimal: {
            if (!fixedSize(kDecimalSize)) {
                rc = sqlite3_bind_null(stmt, index);
                break;
            }
            // libmdb returns a string from the heap, freed below with g_free(), which accepts null
            // as well. Null or unreadable text ends as NULL in the copy.
            char *s = mdb_numeric_to_string(mdb_, f.start, c.col->col_scale, c.col->col_prec);
            double v = 0;
            bool ok = s && parseDecimal(s, &v);
            g_free(s);
            rc = ok ? sqlite3_bind_double(stmt, index, v) : sqlite3_bind_null(stmt, index);
            break;
        }
        case Kind::DateTime: {
            if (!fixedSize(8)) {
                rc = sqlite3_bind_null(stmt, index);
                break;
            }
            const double days = leDouble(p);
            char text[20];
            // SQLITE_TRANSIENT has SQLite copy the text at once, since the local array is gone
            // before the row is stored. 19 is the length without the terminator.
            if (formatAccessDateTime(days, text))
                rc = sqlite3_bind_text(stmt, index, text, 19, SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_double(stmt, index, days);  // beyond Access's range: keep the number
            break;
        }
        case Kind::ShortText:
            decodeText(p, f.siz, c.text);
            // SQLITE_STATIC makes no copy, so c.text must stay unchanged until the row is stored.
            // Each column has a string of its own for that reason: a shared one would be
            // overwritten by the next text column.
            rc = sqlite3_bind_text(stmt, index, c.text.data(), static_cast<int>(c.text.size()), SQLITE_STATIC);
            break;
        case Kind::Memo: {
            std::string raw;
            if (!readLongValue(f.start, f.siz, raw))
                throw Failure(SourceUnreadable, std::string("the memo column \"") + c.col->name + "\" cannot be read");
            // The long value is collected as raw bytes first and decoded whole, because a
            // character may be split between two rows of the chain.
            decodeText(reinterpret_cast<const unsigned char *>(raw.data()), raw.size(), c.text);
            rc = sqlite3_bind_text(stmt, index, c.text.data(), static_cast<int>(c.text.size()), SQLITE_STATIC);
            break;
        }
        case Kind::Binary:
            if (c.col->col_type == MDB_OLE) {
                if (!readLongValue(f.start, f.siz, c.text))
                    throw Failure(SourceUnreadable,
                                  std::string("the OLE object column \"") + c.col->name + "\" cannot be read");
            } else {
                // Copied out of the page buffer so that the bound bytes do not depend on what the
                // buffer holds when the row is stored.
                c.text.assign(reinterpret_cast<const char *>(p), f.siz);
            }
            rc = sqlite3_bind_blob(stmt, index, c.text.data(), static_cast<int>(c.text.size()), SQLITE_STATIC);
            break;
        case Kind::Guid: {
            if (!fixedSize(16)) {
                rc = sqlite3_bind_null(stmt, index);
                break;
            }
            char text[40];
            std::snprintf(text, sizeof text,
                          "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", p[3], p[2],
                          p[1], p[0], p[5], p[4], p[7], p[6], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
            rc = sqlite3_bind_text(stmt, index, text, -1, SQLITE_TRANSIENT);
            break;
        }
        case Kind::Other:
            c.text.assign(reinterpret_cast<const char *>(p), f.siz);
            rc = sqlite3_bind_blob(stmt, index, c.text.data(), static_cast<int>(c.text.size()), SQLITE_STATIC);
            break;
        case Kind::Boolean: break;
        }
    }
    if (rc != SQLITE_OK)
        sqliteFailure("SQLite cannot take a value");
}

// Builds the table and the INSERT side by side from the plan, then stores the rows through one
// prepared statement. On false the table exists with the rows stored so far, and run() has to drop
// it before a second call.
bool Converter::copyTable(MdbTableDef *table, std::vector<ColumnPlan> &plan, bool keyOnAutoNumber)
{
    const std::string name = quoteIdentifier(table->name);
    std::string create = "CREATE TABLE " + name + " (";
    std::string insert = "INSERT INTO " + name + " VALUES (";
    int autoIndex = -1;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (i) {
            create += ", ";
            insert += ",";
        }
        create += quoteIdentifier(plan[i].col->name) + " ";
        // SQLite allows one primary key, so only the first autonumber column can get it; a further
        // one is declared as COUNTER.
        if (plan[i].autoNumber && keyOnAutoNumber && autoIndex < 0) {
            create += "INTEGER PRIMARY KEY";
            autoIndex = static_cast<int>(i);
        } else if (plan[i].autoNumber) {
            // An autonumber that cannot be the row id keeps Access's name for
            // its type, so that whoever adds rows knows to number them.
            create += "COUNTER";
        } else {
            create += plan[i].declared;
        }
        insert += "?";
    }
    create += ")";
    insert += ")";
    // The names come from the file: when SQLite refuses them (an empty or
    // doubled column name), the file is damaged.
    try {
        exec(create);
    } catch (const Failure &f) {
        throw Failure(SourceUnreadable, std::string("the table \"") + table->name + "\" cannot be copied: " + f.message);
    }

    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        sqliteFailure("SQLite cannot prepare the insert");
    // Finalizes the statement on each way out, exceptions included. SQLite would refuse to close
    // the connection while a statement is still open.
    struct Finalizer {
        sqlite3_stmt *s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer{stmt};

    std::vector<MdbField> fields(table->num_cols + 1);
    sqlite3_int64 lastKey = 0;
    bool haveKey = false;
    tableRows_ = 0;
    if (table->num_cols == 0)
        return true;
    return forEachRow(table, fields, [&] {
        for (unsigned i = 0; i < table->num_cols; ++i) {
            const MdbField &f = fields[i];
            // Fields are matched to columns by the number libmdb gives them. One out of range
            // falls back to its position, which keeps plan[colnum] inside the vector. Column 0 is
            // parameter 1.
            const unsigned colnum = static_cast<unsigned>(f.colnum) < table->num_cols ? f.colnum : i;
            bindValue(stmt, static_cast<int>(colnum) + 1, plan[colnum], f);
        }
        if (autoIndex >= 0) {
            // The row id must follow table order, so the autonumber can be
            // the key only while its values rise.
            const MdbField &f = fields[autoIndex];
            if (f.is_null || f.siz < 4)
                return false;
            const sqlite3_int64 key = static_cast<std::int32_t>(le32(mdb_->pg_buf + f.start));
            // Keys 1, 2, 5 pass, while 1, 5, 3 stops at 3 and a repeated key stops too. haveKey is
            // needed because keys may be negative: compared with a starting lastKey of 0, a first
            // key of -7 would be refused.
            if (haveKey && key <= lastKey)
                return false;
            lastKey = key;
            haveKey = true;
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            sqliteFailure("SQLite cannot store a row");
        // Makes the statement ready for the next row. It does not clear the bindings; the next row
        // writes over them.
        sqlite3_reset(stmt);
        ++tableRows_;
        tick();
        return true;
    });
}

// Runs after the rows are in, so that each index is built once over the full table rather than
// kept up to date with every insert.
void Converter::copyIndexes(MdbTableDef *table, const std::vector<ColumnPlan> &plan, bool keyOnAutoNumber)
{
    if (!table->indices)
        return;
    for (unsigned i = 0; i < table->indices->len; ++i) {
        const MdbIndex *idx = static_cast<const MdbIndex *>(g_ptr_array_index(table->indices, i));
        if (!idx || idx->index_type == 2 || idx->num_keys == 0 || idx->num_keys > MDB_MAX_IDX_COLS)
            continue;  // type 2: the other side of a relationship
        std::string columns;
        bool valid = true;
        for (unsigned k = 0; k < idx->num_keys; ++k) {
            const int n = idx->key_col_num[k];
            // Key columns are numbered from 1, so number 3 means plan[2]. A number outside the
            // table drops the whole index, because one with a column missing would be a different
            // index, and a unique one could then refuse good rows.
            if (n < 1 || static_cast<unsigned>(n) > plan.size()) {
                valid = false;
                break;
            }
            if (k)
                columns += ", ";
            columns += quoteIdentifier(plan[n - 1].col->name);
            if (idx->key_col_order[k])
                columns += " DESC";
        }
        if (!valid)
            continue;
        if (keyOnAutoNumber && idx->num_keys == 1 && plan[idx->key_col_num[0] - 1].autoNumber)
            continue;  // the row id already
        const bool unique = idx->index_type == 1 || (idx->flags & MDB_IDX_UNIQUE);
        // SQLite keeps index names per database, not per table, so the table's name goes in front.
        // Two tables that each have an index "PrimaryKey" would otherwise collide.
        const std::string indexName = std::string(table->name) + "_" + idx->name;
        const std::string sql = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                                quoteIdentifier(indexName.c_str()) + " ON " + quoteIdentifier(table->name) + " (" +
                                columns + ")";
        // An index that SQLite will not build costs speed, not data: go on.
        sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
}

// Drives the conversion. In a stream each table gives a Table frame, its Rows, a TableEnd and then
// its Index frames, with an Again and a second Table in between when the autonumber does not rise.
void Converter::run()
{
    openSource();

    if (!streaming()) {
        // SQLite usually hands back a connection even when opening fails. It holds the reason, and
        // the destructor closes it; null means that there was no memory for one.
        if (sqlite3_open_v2(sqlitePath_, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw Failure(TargetFailed, std::string("SQLite cannot create the file: ") +
                                            (db_ ? sqlite3_errmsg(db_) : "out of memory"));
        // Without a journal nothing can be rolled back, so a failure may leave a half-written file
        // that the caller must discard. One transaction around the whole copy spares a commit for
        // each row.
        exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; BEGIN");
    }

    for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb_->catalog, i));
        if (!entry || entry->object_type != MDB_TABLE || !mdb_is_user_table(entry))
            continue;
        MdbTableDef *table = mdb_read_table(entry);
        if (!table)
            throw Failure(SourceUnreadable, std::string("the table \"") + entry->object_name + "\" cannot be read");
        // Declared inside the loop, so that each table's definition is freed before the next is
        // read, and also when a Failure leaves the loop.
        struct TableFree {
            MdbTableDef *t;
            ~TableFree() { mdb_free_tabledef(t); }
        } tableFree{table};
        if (!mdb_read_columns(table) || table->num_cols == 0)
            throw Failure(SourceUnreadable,
                          std::string("the columns of the table \"") + entry->object_name + "\" cannot be read");
        // The index definitions follow the columns on the table's definition
        // pages, so they must be read before the rows; this fills
        // table->indices (what it returns says nothing).
        if (table->num_idxs > 0)
            mdb_read_indices(table);
        std::vector<ColumnPlan> plan = planColumns(table);
        bool keyOnAutoNumber = true;
        if (streaming()) {
            if (!streamTable(table, plan, keyOnAutoNumber)) {
                // Frames already sent cannot be taken back. Again goes out before the table is
                // sent anew from its definition, so the reader can tell the two attempts apart.
                send(frame::Again);
                keyOnAutoNumber = false;
                streamTable(table, plan, keyOnAutoNumber);
            }
        } else if (!copyTable(table, plan, keyOnAutoNumber)) {
            exec("DROP TABLE " + quoteIdentifier(table->name));
            keyOnAutoNumber = false;
            // The result needs no test: without a key there is no autoIndex, and the order of the
            // values is not looked at.
            copyTable(table, plan, keyOnAutoNumber);
        }
        // The table's definition counts its rows: fewer found means pages
        // that the page map no longer reaches (a file cut short), and a copy
        // that looked whole would lack them.
        if (tableRows_ < static_cast<long long>(table->num_rows))
            damaged(table->name, "it holds " + std::to_string(table->num_rows) + " rows, of which only " +
                                     std::to_string(tableRows_) + " could be read");
        if (streaming()) {
            // Sent only after the count above has matched, so a table that lacks rows does not get
            // an end. The data is text such as "120 345": rows, then the highest key, which is 0
            // without an autonumber key.
            send(frame::TableEnd, std::to_string(tableRows_) + ' ' + std::to_string(highestKey_));
            streamIndexes(table, plan, keyOnAutoNumber);
        } else {
            copyIndexes(table, plan, keyOnAutoNumber);
        }
        ++tables_;
        rows_ += tableRows_;
        tick();
    }

    if (streaming())
        return;
    // The commit comes only after the last table has been checked. Any failure before it leaves
    // the transaction open.
    exec("COMMIT");
    if (sqlite3_close(db_) != SQLITE_OK)
        sqliteFailure("SQLite cannot close the file");
    // Keeps the destructor from closing the connection a second time.
    db_ = nullptr;
}

// The stream's form of the row copy. On false a definition and perhaps some rows have already gone
// out, and run() answers with Again.
bool Converter::streamTable(MdbTableDef *table, std::vector<ColumnPlan> &plan, bool keyOnAutoNumber)
{
    std::string definition = table->name;
    // The definition is the table's name and a zero byte, then for each column its name, a zero
    // byte, its type, a zero byte and one character for its role. The role has a fixed length and
    // needs no terminator.
    definition += '\0';
    int autoIndex = -1;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        char role = frame::PlainColumn;
        std::string declared = plan[i].declared;
        if (plan[i].autoNumber && keyOnAutoNumber && autoIndex < 0) {
            role = frame::AutonumberKey;
            autoIndex = static_cast<int>(i);
        } else if (plan[i].autoNumber) {
            role = frame::AutonumberOnly;
        }
        definition += plan[i].col->name;
        definition += '\0';
        definition += declared;
        definition += '\0';
        definition += role;
    }
    send(frame::Table, definition);
    tableRows_ = 0;
    highestKey_ = 0;
    // Rows left here by an abandoned first attempt must not be sent with the second.
    rowsOut_.clear();
    if (table->num_cols == 0)
        return true;
    std::vector<MdbField> fields(table->num_cols + 1);
    std::vector<const MdbField *> byColumn(table->num_cols);
    std::int64_t lastKey = 0;
    bool haveKey = false;
    const bool whole = forEachRow(table, fields, [&] {
        // Emptied for each row, so that a column without a field is written as Null instead of
        // pointing at the value of another column.
        std::fill(byColumn.begin(), byColumn.end(), nullptr);
        for (unsigned i = 0; i < table->num_cols; ++i) {
            const unsigned colnum = static_cast<unsigned>(fields[i].colnum) < table->num_cols ? fields[i].colnum : i;
            // The pointers lead into `fields`, which must therefore not be resized during the
            // walk; forEachRow() only overwrites its elements.
            byColumn[colnum] = &fields[i];
        }
        if (autoIndex >= 0) {
            // The row identity must follow table order, so the autonumber
            // can be the key only while its values rise.
            const MdbField *f = byColumn[autoIndex];
            if (!f || f->is_null || f->siz < 4)
                return false;
            const std::int64_t key = static_cast<std::int32_t>(le32(mdb_->pg_buf + f->start));
            if (haveKey && key <= lastKey)
                return false;
            lastKey = key;
            haveKey = true;
            // The values rise, so the latest key is also the highest.
            highestKey_ = key;
        }
        for (unsigned c = 0; c < table->num_cols; ++c) {
            if (c)
                rowsOut_ += '\t';
            appendCopyValue(rowsOut_, plan[c], byColumn[c]);
        }
        rowsOut_ += '\n';
        ++tableRows_;
        // Looked at after the line end has been added, so a Rows frame holds whole rows and no row
        // is split between two frames. A frame may therefore be larger than the chunk size by part
        // of a row.
        if (rowsOut_.size() >= kStreamChunk) {
            send(frame::Rows, rowsOut_);
            rowsOut_.clear();
        }
        tick();
        return true;
    });
    if (!whole)
        return false;
    // The last, smaller piece. A table without rows sends no Rows frame at all.
    if (!rowsOut_.empty())
        send(frame::Rows, rowsOut_);
    rowsOut_.clear();
    return true;
}

// Appends one value in text form; the tabs and line ends between values are the caller's. The text
// kinds go through appendEscaped(), since a tab or line end inside a text would otherwise look
// like the end of the value or the row.
void Converter::appendCopyValue(std::string &out, ColumnPlan &c, const MdbField *field)
{
    using namespace copytext;
    if (!field) {
        appendNull(out);
        return;
    }
    const MdbField &f = *field;
    const unsigned char *p = mdb_->pg_buf + f.start;
    // A boolean keeps its value in the row's null mask: a set bit is true.
    if (c.kind == Kind::Boolean) {
        out += f.is_null ? 'f' : 't';
        return;
    }
    if (f.is_null) {
        appendNull(out);
        return;
    }
    const auto fixedSize = [&](int n) { return f.siz >= n; };
    switch (c.kind) {
    case Kind::Integer:
        if (c.col->col_type == MDB_BYTE && fixedSize(1))
            appendNumber(out, std::int64_t(p[0]));
        else if (c.col->col_type == MDB_INT && fixedSize(2))
            appendNumber(out, std::int64_t(static_cast<std::int16_t>(p[0] | p[1] << 8)));
        else if (fixedSize(4))
            appendNumber(out, std::int64_t(static_cast<std::int32_t>(le32(p))));
        else
            appendNull(out);
        return;
    case Kind::Double:
        if (c.col->col_type == MDB_FLOAT && fixedSize(4))
            appendNumber(out, static_cast<double>(leFloat(p)));
        else if (c.col->col_type == MDB_DOUBLE && fixedSize(8))
            appendNumber(out, leDouble(p));
        else
            appendNull(out);
        return;
    case Kind::Currency:
        if (fixedSize(8))
            appendTenThousandths(out, le64(p));
        else
            appendNull(out);
        return;
    case Kind::Decimal: {
        char *text = fixedSize(kDecimalSize) ? mdb_numeric_to_string(mdb_, f.start, c.col->col_scale, c.col->col_prec)
                                             : nullptr;
        double v = 0;
        const bool ok = text && parseDecimal(text, &v);
        g_free(text);
        if (ok)
            appendNumber(out, v);
        else
            appendNull(out);
        return;
    }
    case Kind::DateTime: {
        if (!fixedSize(8)) {
            appendNull(out);
            return;
        }
        const double days = leDouble(p);
        char text[20];
        if (formatAccessDateTime(days, text))
            out.append(text, 19);
        else
            appendNumber(out, days);  // beyond Access's range: the number, which a date column refuses
        return;
    }
    case Kind::ShortText:
        // c.text is only scratch space here, because the value is appended to `out` at once. In
        // bindValue() the same string has to last until the row is stored.
        decodeText(p, f.siz, c.text);
        appendEscaped(out, c.text.data(), c.text.size());
        return;
    case Kind::Memo: {
        std::string raw;
        if (!readLongValue(f.start, f.siz, raw))
            throw Failure(SourceUnreadable, std::string("the memo column \"") + c.col->name + "\" cannot be read");
        decodeText(reinterpret_cast<const unsigned char *>(raw.data()), raw.size(), c.text);
        appendEscaped(out, c.text.data(), c.text.size());
        return;
    }
    case Kind::Binary:
        if (c.col->col_type == MDB_OLE) {
            if (!readLongValue(f.start, f.siz, c.text))
                throw Failure(SourceUnreadable, std::string("the OLE object column \"") + c.col->name + "\" cannot be read");
            appendHex(out, reinterpret_cast<const unsigned char *>(c.text.data()), c.text.size());
        } else {
            appendHex(out, p, static_cast<std::size_t>(f.siz));
        }
        return;
    case Kind::Guid: {
        if (!fixedSize(16)) {
            appendNull(out);
            return;
        }
        char text[40];
        const int n = std::snprintf(text, sizeof text,
                                    "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", p[3], p[2],
                                    p[1], p[0], p[5], p[4], p[7], p[6], p[8], p[9], p[10], p[11], p[12], p[13], p[14],
                                    p[15]);
        out.append(text, static_cast<std::size_t>(n));
        return;
    }
    case Kind::Other: appendHex(out, p, static_cast<std::size_t>(f.siz)); return;
    case Kind::Boolean: return;
    }
}

// Sends an index as '1' for unique or '0', followed by each key column's name and a zero byte: a
// unique index on A and B is 1, A, zero, B, zero. Neither the index's name nor its sort order is
// part of the frame.
void Converter::streamIndexes(MdbTableDef *table, const std::vector<ColumnPlan> &plan, bool keyOnAutoNumber)
{
    if (!table->indices)
        return;
    for (unsigned i = 0; i < table->indices->len; ++i) {
        const MdbIndex *idx = static_cast<const MdbIndex *>(g_ptr_array_index(table->indices, i));
        if (!idx || idx->index_type == 2 || idx->num_keys == 0 || idx->num_keys > MDB_MAX_IDX_COLS)
            continue;  // type 2: the other side of a relationship
        const bool unique = idx->index_type == 1 || (idx->flags & MDB_IDX_UNIQUE);
        std::string definition(1, unique ? '1' : '0');
        bool valid = true;
        for (unsigned k = 0; k < idx->num_keys && valid; ++k) {
            const int n = idx->key_col_num[k];
            valid = n >= 1 && static_cast<unsigned>(n) <= plan.size();
            if (valid) {
                definition += plan[n - 1].col->name;
                definition += '\0';
            }
        }
        // The test of `valid` has to come first: it guarantees that key_col_num[0] - 1 is a place
        // inside the plan.
        if (!valid || (keyOnAutoNumber && idx->num_keys == 1 && plan[idx->key_col_num[0] - 1].autoNumber))
            continue;  // the row identity already
        send(frame::Index, definition);
    }
}

}  // namespace

// No Failure leaves this function. The converter is destroyed before a handler runs, so both the
// Access file and the SQLite file are closed by the time the Outcome is returned.
Outcome copyAccessToSqlite(const char *accessPath, const char *sqlitePath, ProgressFn progress, void *context)
{
    try {
        Converter converter(accessPath, sqlitePath, progress, context);
        converter.run();
        return {Ok, {}, converter.tables(), converter.rows()};
    } catch (const Failure &f) {
        return {f.status, f.message};
    } catch (const std::bad_alloc &) {
        // The text is short and fixed, and by now the memory held by the converter has been given
        // back.
        return {SourceUnreadable, "out of memory"};
    }
}

Outcome streamAccessTables(const char *accessPath, int fd, ProgressFn progress, void *context)
{
    try {
        // The null path is never opened, because a descriptor of 0 or more selects the stream. The
        // descriptor remains the caller's: the converter writes to it and does not close it.
        Converter converter(accessPath, nullptr, progress, context, fd);
        converter.run();
        return {Ok, {}, converter.tables(), converter.rows()};
    } catch (const Failure &f) {
        return {f.status, f.message};
    } catch (const std::bad_alloc &) {
        return {SourceUnreadable, "out of memory"};
    }
}

// Writes one type byte, the length in four bytes with the lowest first, then the data. A length of
// 300 goes out as 2C 01 00 00. The length has 32 bits, so the data of one frame must stay below 4
// GiB. After false, part of a frame may have been written, so the stream cannot be continued.
bool writeFrame(int fd, char type, const char *data, std::size_t size)
{
    unsigned char header[frame::HeaderSize] = {static_cast<unsigned char>(type), static_cast<unsigned char>(size),
                                               static_cast<unsigned char>(size >> 8),
                                               static_cast<unsigned char>(size >> 16),
                                               static_cast<unsigned char>(size >> 24)};
    const auto put = [fd](const void *what, std::size_t n) {
        const char *p = static_cast<const char *>(what);
        while (n > 0) {
            // A pipe may take only part of the bytes, so the loop goes on from where the last
            // write ended. A write interrupted by a signal before it wrote anything is simply
            // repeated.
            const ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    };
    return put(header, sizeof header) && (size == 0 || put(data, size));
}

bool formatAccessDateTime(double days, char out[20])
{
    // Whole days count from 1899-12-30 towards the date's side; the fraction
    // is always the time since that day's midnight.
    if (!(std::fabs(days) < 1e7))
        return false;
    double whole = std::trunc(days);
    long long day = static_cast<long long>(whole);
    // Truncation and the absolute fraction handle dates before the epoch: -1.25 is day -1 and 0.25
    // of a day, hence 1899-12-29 06:00:00. In the same way 2.5 is 1900-01-01 12:00:00.
    long long secs = std::llround(std::fabs(days - whole) * 86400.0);
    // Rounding can reach a full day: 1.999999 has 86399.91 seconds, rounds to 86400 and becomes
    // day 2 at 00:00:00. Without the carry the text would show the hour 24.
    if (secs >= 86400) {
        // Half a second before midnight is the next day, except after the
        // last day Access knows.
        if (day == kLastAccessDay) {
            // Moving on would give the year 10000, which is refused below, so the value stays at
            // 23:59:59 of its day.
            secs = 86399;
        } else {
            secs -= 86400;
            day += 1;
        }
    }
    // Civil date from a day count (proleptic Gregorian calendar, as Access).
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day - kAccessEpochToUnix}}};
    const int year = int(date.year());
    // Five-digit and negative years would also break the fixed length of 19 characters that the
    // callers pass on. On false `out` is left untouched, and the callers write the number instead.
    if (year < 100 || year > 9999)
        return false;
    // Written in a room of its own, so that nothing can be cut short.
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", year,
                                     unsigned(date.month()), unsigned(date.day()), secs / 3600, secs / 60 % 60, secs % 60);
    if (length != 19)
        return false;
    // 19 characters and the terminator, which fill the caller's 20 exactly.
    std::memcpy(out, text, 20);
    return true;
}

}  // namespace orbita::db::access
