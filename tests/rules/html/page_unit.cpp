// The page as text: what must hold even where no browser runs the tests.
// The data travels inside <script>, so no text of a rule may end that
// element or open a comment in it, and the numbers must read back exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "HtmlPage.h"

namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// The embedded data: the text of the <script type="application/json">.
std::string dataOf(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"rule-data\">";
  auto from = page.find(open);
  EXPECT_NE(from, std::string::npos);
  from += open.size();
  return page.substr(from, page.find("</script>", from) - from);
}

RuleRow rowNamed(const std::string& antecedent, const std::string& succedent) {
  RuleRow r;
  r.rule = 1;
  r.antecedent = antecedent;
  r.succedent = succedent;
  r.a = r.b = r.c = r.d = 1;
  r.n = 4;
  return r;
}

TEST(HtmlPage, NoTextOfARuleLeavesTheData) {
  const std::vector<std::string> hostile = {
      "</script><script>alert(1)</script>", "</SCRIPT >", "</ScRiPt\t", "<!-- x", "<!--<script>",
      "line\xe2\x80\xa8sep\xe2\x80\xa9para", "quote \" back \\ slash", std::string("nul\0ctl\x01\x1f\x7f", 10),
      "<img src=x onerror=alert(2)>", "&amp; &lt;",
  };
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    std::string page = renderHtmlPage({rowNamed(name, name)}, "t");
    std::string data = dataOf(page);
    EXPECT_EQ(data.find('<'), std::string::npos);
    EXPECT_EQ(data.find('>'), std::string::npos);
    EXPECT_EQ(data.find("\xe2\x80\xa8"), std::string::npos);
    EXPECT_EQ(data.find("\xe2\x80\xa9"), std::string::npos);
    for (char ch : data) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << int(ch);
    // Exactly the page's own two script elements close.
    EXPECT_EQ(count(lower(page), "</script"), 2u);
  }
}

TEST(HtmlPage, TitleIsEscapedWhereverItIsShown) {
  std::string page = renderHtmlPage({}, "<b>R&D</b> \"q\" 'a' </title>");
  const std::string shown = "&lt;b&gt;R&amp;D&lt;/b&gt; &quot;q&quot; &#39;a&#39; &lt;/title&gt;";
  EXPECT_NE(page.find("<title>" + shown + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>" + shown + "</h1>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST(HtmlPage, NumbersReadBackExactly) {
  RuleRow r = rowNamed("x=1", "y=2");
  r.rule = 17;
  r.a = 9007199254740993;  // above 2^53: written as the integer it is
  r.support = 0.1;
  r.confidence = 1.0 / 3.0;
  r.lift = 1e-300;
  r.leverage = -0.0;
  r.conviction = std::numeric_limits<double>::infinity();
  r.odds_ratio = std::numeric_limits<double>::quiet_NaN();
  r.p_value = 5e-324;
  r.p_adjusted = 1.7976931348623157e308;
  r.zhang = -std::numeric_limits<double>::infinity();
  r.missing = true;
  std::string data = dataOf(renderHtmlPage({r}, "t"));
  // Fields in the order the page declares them; the flags (redundant,
  // missing) last.
  EXPECT_NE(data.find("[17,\"x=1\",\"y=2\",9007199254740993,1,1,1,4,0,0,0.1,0.3333333333333333,"
                      "1e-300,-0,1e999,null,5e-324,1.7976931348623157e+308,-1e999,0,0,0,0,1]"),
            std::string::npos)
      << data;
}

TEST(HtmlPage, NoRulesGiveANoteAndNoPlot) {
  std::string page = renderHtmlPage({}, "none");
  EXPECT_NE(page.find("id=\"no-rules\""), std::string::npos);
  EXPECT_EQ(page.find("<svg id=\"plot\""), std::string::npos);
  EXPECT_NE(dataOf(page).find("\"rows\":[\n\n]"), std::string::npos);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The style and the script are compiled in from their files: each must
// arrive whole in its element, and nothing in it may end that element early.
TEST(HtmlPage, CarriesItsStyleAndScriptWhole) {
  const std::string page = renderHtmlPage({rowNamed("x=1", "y=2")}, "t");
  const struct {
    const char* file;
    const char* open;
    const char* close;
  } kAssets[] = {{"page.css", "<style>\n", "</style>"}, {"page.js", "<script>\n", "</script>"}};
  for (const auto& asset : kAssets) {
    SCOPED_TRACE(asset.file);
    const std::string text = fileText(std::string(RULES_SOURCE_DIR) + "/" + asset.file);
    ASSERT_GT(text.size(), 1000u);
    EXPECT_EQ(lower(text).find(asset.close), std::string::npos);
    EXPECT_NE(page.find(asset.open + text + asset.close), std::string::npos);
  }
}

}  // namespace
