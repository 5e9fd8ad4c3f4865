/*
 * Finds texts by number and builds their variants. A lookup ends in a visible placeholder instead
 * of failing.
 */
#include "texts.h"

#include <cstdio>

namespace brenk {

std::string MissingText(unsigned id) {
    return "<rs" + std::to_string(id) + ">";
}

std::string ResolveText(const StringSource* language, const StringSource* builtin, unsigned id,
                        bool* found) {
    std::string text;
    // The built-in table is asked only when the language has no such text.
    bool ok = (language && language->Find(id, &text)) || (builtin && builtin->Find(id, &text));
    if (found) *found = ok;
    return ok ? text : MissingText(id);
}

std::string WithDetail(std::string_view text, bool text_number_is_zero, std::string_view detail) {
    std::string result;
    if (!text_number_is_zero) {
        result.append(text.data(), text.size());
        result += ' ';
    }
    result += '(';
    result.append(detail.data(), detail.size());
    // The opening bracket guarantees a last character, even for an empty detail. "Error" with
    // detail "disk " gives "Error (disk)".
    if (result.back() == ' ')
        result.back() = ')';
    else
        result += ')';
    return result;
}

std::string ToEditLineBreaks(std::string_view text, std::size_t limit) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool bare_newline = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        const std::size_t need = bare_newline ? 2 : 1;
        // A bare newline needs room for both characters, so a pair is not split: "a\nb" with limit
        // 2 gives "a".
        if (out.size() + need > limit) break;
        if (bare_newline) out += '\r';
        out += text[i];
    }
    // A cut between "\r" and "\n" of the source would leave a lone "\r".
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return out;
}

}  // namespace brenk
