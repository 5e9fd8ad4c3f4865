// Rules for user-visible texts loaded by number: where a text comes from, and how the
// "..." and detail variants and the message-box line breaks are built.
#pragma once

#include <string>
#include <string_view>

namespace brenk {

// A table of texts by number: the active language's or the program's built-in one.
class StringSource {
  public:
    virtual ~StringSource() = default;
    // The text of `id`, or false when the table has none.
    virtual bool Find(unsigned id, std::string* text) const = 0;
};

// The text of `id` from the language table, else from the built-in table, else "<rs%d>"
// filled with the number. Either source may be null. `found` tells whether a table had it
// (a missing text is not used as a format).
std::string ResolveText(const StringSource* language, const StringSource* builtin, unsigned id,
                        bool* found = nullptr);

// "<rs%d>" filled with the number.
std::string MissingText(unsigned id);

// The detail variant: `text` then " (", or just "(" when the text number is 0, then the
// detail; a trailing space of that becomes ")", otherwise ")" is appended.
std::string WithDetail(std::string_view text, bool text_number_is_zero, std::string_view detail);

// Every "\n" not already preceded by "\r" becomes "\r\n" for a multi-line edit control;
// the result holds at most `limit` characters and never ends inside a "\r\n" pair.
std::string ToEditLineBreaks(std::string_view text, std::size_t limit = 32000);

}  // namespace brenk
