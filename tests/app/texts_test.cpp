/*
 * Checks how a text is looked up by number, how a detail is appended to it, and how its line
 * breaks are adapted for an edit control. Lookups run against in-memory maps that stand in for the
 * language and built-in sources, so each step of the fallback can be forced by leaving a number
 * out.
 */
#include "texts.h"

#include <gtest/gtest.h>

#include <map>

namespace brenk {
namespace {

class MapSource : public StringSource {
  public:
    explicit MapSource(std::map<unsigned, std::string> texts) : texts_(std::move(texts)) {}
    // A miss returns false and leaves the text untouched; that result is what sends the lookup on
    // to the next source.
    bool Find(unsigned id, std::string* text) const override {
        auto it = texts_.find(id);
        if (it == texts_.end()) return false;
        *text = it->second;
        return true;
    }

  private:
    std::map<unsigned, std::string> texts_;
};

TEST(Texts, LanguageFirstThenBuiltInThenPlaceholder) {
    MapSource builtin({{2, "English"}, {6, "OK"}, {7, "Cancel"}});
    MapSource spanish({{2, "Espa\xF1ol"}, {6, "Aceptar"}});
    struct Case {
        const StringSource* language;
        unsigned id;
        const char* text;
        bool found;
    } cases[] = {
        {&spanish, 6, "Aceptar", true},      {&spanish, 7, "Cancel", true},
        {&spanish, 9999, "<rs9999>", false}, {nullptr, 2, "English", true},
        {nullptr, 0, "<rs0>", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that never sets it fails.
        bool found = !c.found;
        EXPECT_EQ(ResolveText(c.language, &builtin, c.id, &found), c.text);
        EXPECT_EQ(found, c.found);
    }
    // Both sources and the found flag may be absent. The largest number shows that the placeholder
    // prints it as unsigned, not as -1.
    EXPECT_EQ(ResolveText(nullptr, nullptr, 4294967295u), "<rs4294967295>");
}

TEST(Texts, DetailInParentheses) {
    struct Case {
        const char* text;
        bool zero;
        const char* detail;
        const char* result;
    } cases[] = {
        {"Recording", false, "E:", "Recording (E:)"},
        {"Recording", false, "E: ", "Recording (E:)"},  // trailing blank becomes ")"
        {"", true, "only detail", "(only detail)"},
        {"ignored", true, "x", "(x)"},
        {"Text", false, "", "Text ()"},  // " (" then ")": its blank is not trailing
        {"", true, "", "()"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithDetail(c.text, c.zero, c.detail), c.result);
}

TEST(Texts, EditControlLineBreaks) {
    EXPECT_EQ(ToEditLineBreaks("a\nb"), "a\r\nb");
    EXPECT_EQ(ToEditLineBreaks("a\r\nb"), "a\r\nb");
    EXPECT_EQ(ToEditLineBreaks("\n\n"), "\r\n\r\n");
    EXPECT_EQ(ToEditLineBreaks("x\n", 2), "x");  // the pair does not fit: left out whole
    // "ab" plus the pair needs 4 characters. Output ends there, although "c" alone would still fit
    // in 3.
    EXPECT_EQ(ToEditLineBreaks("ab\r\ncd", 3), "ab");
    std::string long_text(40000, 'z');
    // Without an explicit limit the result is cut at 32000 characters.
    EXPECT_EQ(ToEditLineBreaks(long_text).size(), 32000u);
}

}  // namespace
}  // namespace brenk
