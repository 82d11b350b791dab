/*
 * Checks how CCA_FontNameMatcher turns a name as a document writes it into one of the installed
 * names, or into an empty string when none fits. Each test lists names through Install and then
 * asks for matches. They pin down the order of preference, the separate stages of a lookup, and
 * the choice between a first and a second name.
 */
#include "font/name_matcher.h"

#include <clocale>

#include "support/library_test.h"

namespace tessel::test {
namespace {

using Names = std::vector<const CA_WChar*>;
using NameMatcher = LibraryTest;

void Install(CCA_FontNameMatcher& matcher, Names installed) {
    // Refresh takes a plain callback and an untyped pointer. The pointer leads to this function's
    // own parameter, so it is good just for the duration of the call.
    matcher.Refresh(
        [](FontNameSet& set, void* names) {
            for (const CA_WChar* name : *static_cast<Names*>(names))
                set.Add(name);
        },
        &installed);
}

TEST_F(NameMatcher, ResolvesNamesAsDocumentsWriteThem) {
    // The order of installed names decides between equals, as with "Arial" before "arial", but not
    // between styles or substitutes. Bold is preferred to italic, then italic to plain, and
    // Georgia replaces Calibri although Carlito is listed first. An installed Calibri beats both.
    // A name holding both 黑体 and 宋体 gets nothing, even with 黑体 installed.
    const struct {
        const CA_WChar* request;
        Names installed;
        const CA_WChar* expected;
    } cases[] = {
        {u"ARIAL", {u"Arial", u"arial"}, u"Arial"},
        {u"Arial,Bold", {u"Arial", u"Arial Bold"}, u"Arial Bold"},
        {u"ab", {u"A-B", u"A_B", u"A B"}, u"A_B"},
        {u"Times-New-Roman PS", {u"Times New Roman"}, u"Times New Roman"},
        {u"Adobe.Song_Std MT", {u"Song"}, u"Song"},
        {u"StdSongStd", {u"Song", u"Song Std"}, u""},
        {u"Foo-BoldOblique", {u"Foo", u"Foo Oblique", u"Foo Bold"}, u"Foo Bold"},
        {u"Foo-BoldItalic", {u"Foo", u"Foo Italic", u"Foo Bold"}, u"Foo Bold"},
        {u"Foo-BoldItalicMT", {u"Foo", u"Foo Italic"}, u"Foo Italic"},
        {u"Foo-BoldItalic Regular", {u"Foo"}, u"Foo"},
        {u"calibri", {u"Carlito", u"Georgia"}, u"Georgia"},
        {u"Calibri-Bold", {u"Carlito"}, u"Carlito"},
        {u"Calibri", {u"Carlito", u"Calibri"}, u"Calibri"},
        {u"微软雅黑", {u"方正黑体", u"思源黑体 CN"}, u"思源黑体 CN"},
        {u"方正楷体_gbk", {u"楷体_GB2312"}, u"楷体_GB2312"},
        {u"经典隶书简", {u"方正隶书_GBK", u"方正宋体"}, u"方正隶书_GBK"},
        {u"某某楷体", {u"楷体_GB2312"}, u"楷体_GB2312"},
        {u"某黑体某宋体", {u"黑体"}, u""},
        {u"Frutiger", {u"Arial"}, u""},
        {u"", {u"Arial"}, u""},
    };
    for (const auto& [request, installed, expected] : cases) {
        // A new matcher for each case keeps cached answers from reaching the next one.
        CCA_FontNameMatcher matcher;
        Install(matcher, installed);
        EXPECT_EQ(matcher.Match(request), expected) << testing::PrintToString(request);
    }
}

TEST_F(NameMatcher, FindsANameThatWasListedInAnotherLocale) {
    CCA_FontNameMatcher matcher;
    // The names are listed in one locale and looked up in another, so the stored form must not
    // depend on how the current locale treats "É".
    std::setlocale(LC_ALL, "C");
    Install(matcher, {u"École Bold"});
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(matcher.Match(u"École-BOLD"), u"École Bold");
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, "C");
}

TEST_F(NameMatcher, LooksOnlyAtTheStagesAskedFor) {
    using enum CCA_FontNameMatcher::Stage;
    CCA_FontNameMatcher matcher;
    Install(matcher, {u"Carlito"});
    // "calibri" is reachable just through the substitutes and "carlito" just through the installed
    // names, so leaving out that stage must give nothing.
    EXPECT_EQ(matcher.Lookup(u"calibri", kCache | kInstalled), u"");
    EXPECT_EQ(matcher.Lookup(u"carlito", kCache | kSubstitutes), u"");
    // A full match fills the cache. The lookup after it is written in another case and must still
    // find the answer.
    matcher.Match(u"CALIBRI");
    EXPECT_EQ(matcher.Lookup(u"calibri", kCache), u"Carlito");
}

TEST_F(NameMatcher, TakesTheSecondNameOnlyWhenItAloneIsInstalledAsWritten) {
    CCA_FontNameMatcher matcher;
    Install(matcher, {u"One", u"Two"});
    EXPECT_EQ(matcher.MatchEither(u"One", u"Two"), u"One");
    // "one" would match by ignoring case, but the exact "Two" goes first. When neither is exact,
    // the first name is matched in the usual way.
    EXPECT_EQ(matcher.MatchEither(u"one", u"Two"), u"Two");
    EXPECT_EQ(matcher.MatchEither(u"one", u"two"), u"One");
    EXPECT_EQ(matcher.MatchEither(u"one", u""), u"One");
}

}  // namespace
}  // namespace tessel::test
