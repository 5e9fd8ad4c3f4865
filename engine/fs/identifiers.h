// The three name spaces of a node: ISO 9660 file identifiers (8.3 and long forms),
// Joliet identifiers in big-endian UCS-2, and UDF names in OSTA compressed Unicode.
// Identifiers are derived afresh from the node and the compute flags each time, so the
// measuring pass and the writers always agree on every name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fs/fs_types.h"

namespace rv {

// The 8.3 derivation's stand-in for a byte that is not a d-character.
inline constexpr char kNonDChar = 0x1E;

// Longest UDF file identifier: its length field is one byte (ECMA-167 4/14.4.3).
inline constexpr size_t kMaxUdfNameBytes = 255;

// ISO 9660 identifier (flag 0x0010 before 0x0020); the byte 0x00 for the root; files
// end in ";1".
std::string IsoIdentifier(const FsNode& node, uint32_t flags);

// Joliet identifier, big-endian UCS-2 (flag 0x0040 before 0x0080); the byte 0x00 for
// the root.
std::string JolietIdentifier(const FsNode& node, uint32_t flags);

// UDF name: compression identifier 8 and one byte per character when every character
// is below 256, else 16 and two bytes per character, high byte first; empty for the
// root. A name over 255 bytes keeps its first characters and ends in the node
// identifier's four hexadecimal digits.
std::string UdfName(const FsNode& node);

// UDF d-string of `text` in a field of `field` bytes: the compressed text, cut to fit,
// then zeros, the used length in the last byte; all zero for an empty text.
void WriteDString(std::string_view ansi, uint8_t* out, size_t field);

// Shortening rule: `name` cut to at most `max` characters ending in the node
// identifier (low 16 bits) as "%04X".
std::string ShortenName(std::string_view name, size_t max, int32_t id);

// Conversions.
// Narrow text as d-characters: OEM, upper case, bytes outside space . 0-9 A-Z _
// become 0x1E.
std::string ToDCharacters(std::string_view ansi);
// Narrow text to big-endian UCS-2 in at most `byte_budget` bytes (at most 512
// characters, no terminator); returns the characters written.
size_t AnsiToUcs2Field(std::string_view ansi, uint8_t* out, size_t byte_budget);
// Big-endian UCS-2 (at most 300 bytes) back to narrow text of at most 255 bytes.
std::string Ucs2FieldToAnsi(const uint8_t* ucs2, size_t bytes);

}  // namespace rv
