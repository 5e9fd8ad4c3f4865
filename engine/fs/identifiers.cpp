/*
 * Derives a node's ISO 9660, Joliet and UDF names and converts descriptor text between the ANSI
 * code page and big-endian UCS-2. Each derivation starts from the node's name and, when it breaks
 * the format's limit, works the node id's hexadecimal digits into a shortened form. Long ISO and
 * Joliet names share ShortenName, which counts multi-byte characters, while 8.3 names are cut by
 * bytes and UDF names by UCS-2 units. No state is kept between calls.
 */
#include "fs/identifiers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace rv {

namespace {

constexpr size_t kMaxUcs2Chars = 512;

bool IsDCharacter(char c) {
    return c == ' ' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

std::string Hex4(int32_t id) {
    char buf[8];
    // The mask keeps the result at four digits for any id, as the callers' length sums assume: 26
    // gives "001A", -1 gives "FFFF".
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(id) & 0xFFFFu);
    return buf;
}

// The characters of a text (multi-byte aware), as views into it.
std::vector<std::string_view> Characters(std::string_view text) {
    std::vector<std::string_view> chars;
    std::string s(text);
    for (size_t pos = 0; pos < s.size();) {
        // At least one byte is consumed per round, so the loop ends even if NextChar does not
        // advance.
        size_t next = std::max(os::NextChar(s, pos), pos + 1);
        chars.push_back(text.substr(pos, next - pos));
        pos = next;
    }
    return chars;
}

using Chars = std::vector<std::string_view>;

// Appends the first `k` characters of [from, to), dropping spaces.
void TakeFirst(std::string& out, const Chars& c, size_t from, size_t to, long k) {
    for (size_t i = from; i < to && k > 0; ++i) {
        // A dropped space does not count towards `k`; a zero or negative `k` appends nothing,
        // which ShortenName relies on for long extensions.
        if (c[i] == " ") continue;
        out.append(c[i]);
        --k;
    }
}

void Append(std::string& out, const Chars& c, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) out.append(c[i]);
}

// The first `max` characters of a text.
std::string CutChars(std::string_view text, size_t max) {
    Chars c = Characters(text);
    std::string out;
    Append(out, c, 0, std::min(max, c.size()));
    return out;
}

// Compares whole characters, so a trail byte equal to "." is not taken for a separator. Without a
// dot the result is c.size().
size_t LastDot(const Chars& c) {
    for (size_t i = c.size(); i-- > 0;)
        if (c[i] == ".") return i;
    return c.size();
}

// A name that already satisfies 8.3 is kept; otherwise up to four base characters, the id's digits
// and up to three extension characters are joined. The file "readme.text" with id 26 has a
// four-letter extension, so it becomes "READ001A.TEX".
std::string Iso83(const FsNode& node) {
    std::string s = ToDCharacters(node.name);
    size_t dots = static_cast<size_t>(std::count(s.begin(), s.end(), '.'));
    size_t last = s.rfind('.');
    bool plain = s.find(kNonDChar) == std::string::npos && s.find(' ') == std::string::npos;
    bool fits = (dots == 0 && s.size() <= 8) ||
                (!node.is_directory() && dots == 1 && last <= 8 && s.size() - last - 1 <= 3);
    if (plain && fits) return s;

    // Short form; a "." left in the part before the last one would make a second
    // separator (ECMA-119 7.5.1), so it is written as "_" like the other non-d-bytes.
    auto take = [](std::string& out, std::string_view part, size_t k) {
        for (char c : part) {
            if (k == 0) break;
            if (c == ' ') continue;
            out += (c == kNonDChar || c == '.') ? '_' : c;
            --k;
        }
    };
    std::string out;
    take(out, std::string_view(s).substr(0, last == std::string::npos ? s.size() : last), 4);
    out += Hex4(node.id);
    if (last != std::string::npos) {
        out += '.';
        take(out, std::string_view(s).substr(last + 1), 3);
    }
    return out;
}

std::string IsoLong(const FsNode& node) {
    std::string s = os::AnsiToOem(node.name);
    Chars c = Characters(s);
    // The separator dot gets a character of its own: 31 with a dot, 30 without.
    size_t max = LastDot(c) < c.size() ? 31 : 30;
    return c.size() <= max ? s : ShortenName(s, max, node.id);
}

void PutUcs2(std::string& out, uint32_t unit, bool wide) {
    if (wide) out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xFF);
}

// UDF compressed form of at most `max_bytes` bytes; `suffix_id` >= 0 makes an over-long
// name end in that identifier's digits, otherwise it is cut.
std::string UdfCompress(std::string_view ansi, size_t max_bytes, long suffix_id) {
    std::string ucs = os::AnsiToUcs2BE(std::string(ansi));
    if (ucs.empty() || max_bytes < 2) return {};
    size_t units = ucs.size() / 2;
    bool wide = false;
    // One character with a non-zero high byte makes the whole name two bytes per character.
    for (size_t i = 0; i < units; ++i) wide = wide || ucs[2 * i] != 0;
    size_t per = wide ? 2 : 1;
    // One byte goes to the compression identifier: 255 bytes hold 254 narrow or 127 wide
    // characters.
    size_t max_units = (max_bytes - 1) / per;
    std::string out(1, static_cast<char>(wide ? 16 : 8));
    auto unit = [&](size_t i) {
        // The unsigned casts stop bytes from 0x80 up being sign-extended into the high half.
        return (static_cast<uint32_t>(static_cast<unsigned char>(ucs[2 * i])) << 8) |
               static_cast<unsigned char>(ucs[2 * i + 1]);
    };
    if (units <= max_units) {
        for (size_t i = 0; i < units; ++i) PutUcs2(out, unit(i), wide);
        return out;
    }
    // Room for the four id digits: at 255 bytes, 250 narrow or 123 wide characters remain. The
    // limit must hold at least four characters when a suffix is asked for, or the subtraction
    // wraps.
    size_t keep = suffix_id >= 0 ? max_units - 4 : max_units;
    for (size_t i = 0; i < keep; ++i) PutUcs2(out, unit(i), wide);
    if (suffix_id >= 0)
        for (char h : Hex4(static_cast<int32_t>(suffix_id)))
            PutUcs2(out, static_cast<uint8_t>(h), wide);
    return out;
}

}  // namespace

// The id digits replace the end of the longer part. With a base over 8 characters the extension
// stays whole: max 31, base 40 and extension 3 keep 31 - 3 - 5 = 23 base characters, then 4
// digits, the dot and 3 more, 31 in all. With a shorter base, the base and dot stay and the
// extension is cut instead.
std::string ShortenName(std::string_view name, size_t max, int32_t id) {
    Chars c = Characters(name);
    size_t dot = LastDot(c);
    const long m = static_cast<long>(max);
    std::string out;
    if (dot == c.size()) {
        TakeFirst(out, c, 0, c.size(), m - 4);
        out += Hex4(id);
    } else {
        const long b = static_cast<long>(dot);
        const long x = static_cast<long>(c.size() - dot - 1);
        if (b > 8) {
            TakeFirst(out, c, 0, dot, m - x - 5);
            out += Hex4(id);
            Append(out, c, dot, c.size());
        } else {
            Append(out, c, 0, dot + 1);
            TakeFirst(out, c, dot + 1, c.size(), m - b - 5);
            out += Hex4(id);
        }
    }
    // An extension too long for `max` leaves no base characters and can still overrun, so the
    // result is cut once more.
    return CutChars(out, max);
}

std::string ToDCharacters(std::string_view ansi) {
    std::string s = os::ToUpper(os::AnsiToOem(std::string(ansi)));
    // Upper-casing has to come first, since lower-case letters fail the test and would be
    // replaced.
    for (char& ch : s)
        if (!IsDCharacter(ch)) ch = kNonDChar;
    return s;
}

std::string IsoIdentifier(const FsNode& node, uint32_t flags) {
    if (node.flags & kNodeRoot) return std::string(1, '\0');
    std::string id = (flags & kFscIso83) ? Iso83(node) : IsoLong(node);
    // The version suffix is added after shortening, so it does not count towards the name's limit.
    if (!node.is_directory()) id += ";1";
    return id;
}

std::string JolietIdentifier(const FsNode& node, uint32_t flags) {
    if (node.flags & kNodeRoot) return std::string(1, '\0');
    bool dot = node.name.find('.') != std::string::npos;
    // In the long form, system use bytes take from the name's allowance: 20 bytes leave 88
    // characters. The floor of 8 below leaves ShortenName room for its four digits.
    long max = (flags & kFscJoliet) ? (dot ? 66 : 64) : 108 - node.systemUseLength();
    max = std::max(max, 8L);
    std::string s = node.name;
    if (!node.is_directory()) {
        s += ";1";
        // The limit grows with the suffix, so ";1" costs the name nothing.
        max += 2;
    }
    if (Characters(s).size() > static_cast<size_t>(max))
        s = ShortenName(s, static_cast<size_t>(max), node.id);
    std::string ucs = os::AnsiToUcs2BE(s);
    // The limit is applied again in UCS-2 units, because the check above counted ANSI characters.
    size_t units = std::min({ucs.size() / 2, kMaxUcs2Chars, static_cast<size_t>(max)});
    ucs.resize(units * 2);
    return ucs;
}

std::string UdfName(const FsNode& node) {
    if (node.flags & kNodeRoot) return {};
    return UdfCompress(node.name, kMaxUdfNameBytes, node.id);
}

void WriteDString(std::string_view ansi, uint8_t* out, size_t field) {
    std::fill(out, out + field, uint8_t{0});
    // The last byte is held back for the length, and -1 asks for a plain cut without id digits.
    // "DISC" in a 32-byte field gives 8, the four letters, zeros, and 5 in the last byte.
    std::string c = UdfCompress(ansi, field - 1, -1);
    if (c.empty()) return;
    std::copy(c.begin(), c.end(), out);
    out[field - 1] = static_cast<uint8_t>(c.size());
}

size_t AnsiToUcs2Field(std::string_view ansi, uint8_t* out, size_t byte_budget) {
    std::string ucs = os::AnsiToUcs2BE(std::string(ansi));
    size_t units = std::min({ucs.size() / 2, kMaxUcs2Chars, byte_budget / 2});
    // Bytes of `out` after the copied characters are left as they were, so a caller wanting
    // padding must set it.
    std::copy(ucs.begin(), ucs.begin() + static_cast<long>(units * 2), out);
    return units;
}

std::string Ucs2FieldToAnsi(const uint8_t* ucs2, size_t bytes) {
    // Clearing the low bit drops half a character: 37 bytes are read as 36.
    bytes = std::min<size_t>(bytes, 300) & ~size_t{1};
    std::string text = os::Ucs2BEToAnsi(std::string(reinterpret_cast<const char*>(ucs2), bytes));
    if (text.size() > 255) text.resize(255);
    return text;
}

}  // namespace rv
