#pragma once
// Values in the text form of PostgreSQL's COPY: columns apart by a tab, a
// row ended by a newline, Null as \N, backslash, tab, newline and carriage
// return escaped with a backslash, bytea in its hex form. Plain C++ over any
// byte buffer with append(data, size), resize() and data() (std::string in
// the Access reader's child, QByteArray in orbita-import), so that both
// write the very same text.

#include <charconv>
#include <cstdint>

namespace orbita::db::copytext {

template <typename Buffer>
void appendNull(Buffer &out)
{
    out.append("\\N", 2);
}

template <typename Buffer>
void appendEscaped(Buffer &out, const char *p, std::size_t n)
{
    const char *end = p + n;
    while (p < end) {
        const char *run = p;
        while (p < end && *p != '\\' && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        switch (*p) {
        case '\\': out.append("\\\\", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        default: out.append("\\r", 2); break;
        }
        ++p;
    }
}

// The shortest text that reads back as the same double.
template <typename Buffer>
void appendNumber(Buffer &out, double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

template <typename Buffer>
void appendNumber(Buffer &out, std::int64_t v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// A count of ten-thousandths (Access's Currency) as an exact decimal.
template <typename Buffer>
void appendTenThousandths(Buffer &out, std::int64_t v)
{
    const bool negative = v < 0;
    // Magnitude without overflow at the lowest value.
    const std::uint64_t m = negative ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
    char buf[32];
    char *p = buf;
    if (negative)
        *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, m / 10000).ptr;
    const unsigned fraction = unsigned(m % 10000);
    *p++ = '.';
    *p++ = char('0' + fraction / 1000);
    *p++ = char('0' + fraction / 100 % 10);
    *p++ = char('0' + fraction / 10 % 10);
    *p++ = char('0' + fraction % 10);
    out.append(buf, p - buf);
}

// bytea's hex form, its backslash escaped for COPY.
template <typename Buffer>
void appendHex(Buffer &out, const unsigned char *p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    out.append("\\\\x", 3);
    const auto at = out.size();
    out.resize(at + 2 * n);
    char *d = out.data() + at;
    for (std::size_t i = 0; i < n; ++i) {
        *d++ = digits[p[i] >> 4];
        *d++ = digits[p[i] & 15];
    }
}

}  // namespace orbita::db::copytext
