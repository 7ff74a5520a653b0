// The pure pieces of posted data: form fields, URL decoding, HTML escaping,
// upload names and the suffix rule, admission of a body by its length.
#include <gtest/gtest.h>

#include <set>

#include "FormCoding.h"
#include "PostHandlers.h"

// Each case looks up one field in a URL-encoded body. Names are matched whole against each pair
// before the value is decoded, so an escaped "=" or "&" cannot split a value. A missing field or
// an empty body yields an empty string, not an error.
TEST(FormField, ExtractionRules)
{
    struct Case {
        const char* form;
        const char* name;
        const char* value;
    } cases[] = {
        {"FirstName=Ann&LastName=Lee", "FirstName", "Ann"},
        {"LastName=Lee&FirstName=Ann", "FirstName", "Ann"},              // order does not matter
        {"FirstName=Ann&firstname=Bob", "FirstName", "Ann"},             // the first match counts
        {"firstNAME=Bob&FirstName=Ann", "FirstName", "Bob"},             // names ignore letter case
        {"FirstNameX=1&XFirstName=2", "FirstName", ""},                  // same length only
        {"a=1&FirstName", "FirstName", ""},                              // no "=": empty value
        {"FirstName=a%3Db%26c&x=1", "FirstName", "a=b&c"},               // escapes hide separators
        {"FirstName=J+R%20R", "FirstName", "J R R"},
        {"FirstName=%C3%A9t%C3%A9", "FirstName", "\xC3\xA9t\xC3\xA9"},  // UTF-8 when valid
        {"FirstName=%E9t%E9", "FirstName", "\xEF\xBF\xBDt\xEF\xBF\xBD"},  // else the code page's replacement
        {"FirstName=100%&y", "FirstName", "100%"},                       // "%" without two hex digits stays
        {"FirstName=%4", "FirstName", "%4"},
        {"FirstName=%zz", "FirstName", "%zz"},
        {"", "FirstName", ""},
        {"&&=&", "FirstName", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qbExtractFormField(c.form, c.name), c.value) << c.form;
}

// Valid multi-byte sequences pass through whole, up to four bytes long. In an invalid sequence
// each byte becomes its own replacement character, so the three cases below turn two, three and
// two bad bytes into as many replacements.
TEST(FormCoding, AnsiToTextKeepsValidUtf8AndReplacesEachBadByte)
{
    EXPECT_EQ(qbAnsiToText("a\xE2\x82\xAC\xF0\x9F\x98\x80"), "a\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(qbAnsiToText("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");          // overlong "/"
    EXPECT_EQ(qbAnsiToText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(qbAnsiToText("x\xE2\x82"), "x\xEF\xBF\xBD\xEF\xBF\xBD");         // cut short
    // Both strings are built with an explicit length of three so the NUL is part of them: it is
    // kept and does not end the text.
    EXPECT_EQ(qbAnsiToText(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// Markup characters and both quotes are escaped and a tab becomes &nbsp;. A newline is kept with
// <BR> after it. Codes 160 to 255 get entity names, and characters above them are written as
// decimal code points.
TEST(HtmlEscape, Table)
{
    struct Case {
        const char* text;
        const char* html;
    } cases[] = {
        {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
        {"\"q\" 'a'", "&#34;q&#34; &#39;a&#39;"},
        {"a\tb", "a&nbsp;b"},
        {"1\n2\r\n3", "1\n<BR>2\r\n<BR>3"},
        {"a b  c   d", "a b &nbsp;c &nbsp;&nbsp;d"},  // the first blank of a run stays
        {"\t \t ", "&nbsp; &nbsp; "},                 // a tab is no blank
        {"\xC2\xA0", "&nbsp;"},
        {"\xC2\xA9 \xC3\x86 \xC3\x97 \xC3\xB7 \xC3\xBF", "&copy; &AElig; &times; &divide; &yuml;"},
        {"\xC2\x9F", "\xC2\x9F"},               // 159: itself
        {"\xC4\x80", "&#256;"},
        {"\xE2\x82\xAC", "&#8364;"},
        {"\xF0\x9F\x98\x80", "&#128512;"},      // a character, not its UTF-16 halves
        {"\xFF", "&#65533;"},                   // a stray byte is a replacement character
        {"plain ASCII 123", "plain ASCII 123"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbTextToHtml(c.text), c.html) << c.text;
}

// The two UTF-8 bytes are built by hand. The lead byte puts the top bits after 0xC0 and the second
// byte the low six bits after 0x80, so 233 gives 0xC0|3 and 0x80|41.
TEST(HtmlEscape, EveryLatin1CodeHasItsOwnEntityName)
{
    std::set<std::string> names;
    for (char32_t code = 160; code <= 255; ++code) {
        const std::string utf8{static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
        const std::string html = qbTextToHtml(utf8);
        ASSERT_GE(html.size(), 4u) << unsigned(code);
        EXPECT_EQ(html.front(), '&');
        EXPECT_EQ(html.back(), ';');
        EXPECT_NE(html[1], '#') << unsigned(code);
        names.insert(html);
    }
    // The 96 codes from 160 to 255 give 96 distinct results, so no two codes share an entity name.
    EXPECT_EQ(names.size(), 96u);
    EXPECT_EQ(qbTextToHtml("\xC2\xAD"), "&shy;");      // 173
    EXPECT_EQ(qbTextToHtml("\xC3\x90\xC3\xB0"), "&ETH;&eth;");
    EXPECT_EQ(qbTextToHtml("\xC3\x9E\xC3\x9F"), "&THORN;&szlig;");
}

// qbUploadName drops the first nine characters of the path, whatever they are, and URL-decodes the
// rest; "/upload/xy" keeps only "y". The verdict refuses an empty name, slashes of either kind, a
// colon, "." and "..", and control bytes including NUL, while "..." is accepted.
TEST(UploadName, FromPathAndAllowed)
{
    struct Case {
        const char* path;
        std::string name;
        bool allowed;
    } cases[] = {
        {"/cgi-bin/report.txt", "report.txt", true},
        {"/cgi-bin/my%20report+1.txt", "my report 1.txt", true},
        {"/cgi-bin/%E6%8A%A5.txt", "\xE6\x8A\xA5.txt", true},
        {"/cgi-bin/", "", false},
        {"/upload", "", false},
        {"/upload/x", "", false},  // nine characters
        {"/upload/xy", "y", true},
        {"/cgi-bin/a%2Fb", "a/b", false},
        {"/cgi-bin/a%5cb", "a\\b", false},
        {"/cgi-bin/c:b", "c:b", false},
        {"/cgi-bin/.", ".", false},
        {"/cgi-bin/..", "..", false},
        {"/cgi-bin/...", "...", true},
        {"/cgi-bin/a%00b", std::string("a\0b", 3), false},
        {"/cgi-bin/a%0Ab", "a\nb", false},
        {"/cgi-bin/a%7Fb", "a\x7F" "b", false},
    };
    for (const auto& c : cases) {
        const std::string name = qbUploadName(c.path);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(qbUploadNameAllowed(name), c.allowed) << c.path;
    }
}

// The counter goes before the last dot of the file name only. "/u/x.tar.gz" with 9999 splits into
// "x.tar" and ".gz" and gives "x.tar___9999.gz"; with no dot in the name, the suffix ends it.
TEST(UploadName, SuffixOnTheLastExtension)
{
    struct Case {
        const char* target;
        int counter;
        const char* result;
    } cases[] = {
        {"/u/a.txt", 1, "/u/a___1.txt"},
        {"/u/README", 1, "/u/README___1"},
        {"/u/x.tar.gz", 1, "/u/x.tar___1.gz"},
        {"/u/x.tar.gz", 9999, "/u/x.tar___9999.gz"},
        {"/my.dir/README", 2, "/my.dir/README___2"},  // a dot of the folder is no extension
        {"/u/a.", 3, "/u/a___3."},
    };
    for (const auto& c : cases) EXPECT_EQ(qbSuffixedName(c.target, c.counter).string(), c.result) << c.target;
}

// std::tm counts years from 1900 and months from zero, hence the offsets here. The line is the
// date as eight digits, the time as six, then the two names joined by a dot, "@" and the address,
// and CRLF, with "<Lee>" left unescaped.
TEST(FormHandlerLine, Format)
{
    std::tm when{};
    when.tm_year = 2024 - 1900, when.tm_mon = 0, when.tm_mday = 5, when.tm_hour = 7, when.tm_min = 8, when.tm_sec = 9;
    EXPECT_EQ(qbFormHandlerLine(when, "Ann", "<Lee>", "127.0.0.1"), "20240105 070809 Ann.<Lee>@127.0.0.1\r\n");
}

// HttpServerPostDocument looks only at the announced length. From 1 to kMaxPostedBody it turns a
// preset 404 or 403 into hgAcceptData, one byte over gives hg403, and zero keeps the preset, as
// does a preset 401. FDataLen is nonzero in every case, so bytes already buffered do not change
// the outcome.
TEST(Admission, ByLengthAlone)
{
    using F = THttpGetFlag;
    struct Case {
        F preset;
        std::int64_t length;
        F flag;
    } cases[] = {
        {F::hg404, 1, F::hgAcceptData},
        {F::hg403, 1, F::hgAcceptData},  // also a path outside the document folder
        {F::hg404, kMaxPostedBody, F::hgAcceptData},
        {F::hg404, kMaxPostedBody + 1, F::hg403},
        {F::hg404, 0, F::hg404},
        {F::hg403, 0, F::hg403},
        {F::hg401, 5, F::hg401},
    };
    for (const auto& c : cases) {
        TMyHttpConnection client;
        client.RequestContentLength = c.length;
        client.FDataLen = 7;
        F flag = c.preset;
        HttpServerPostDocument(client, flag);
        EXPECT_EQ(flag, c.flag) << c.length;
        // The announced length alone never allocates; the listener grows
        // the buffer as bytes arrive.
        EXPECT_EQ(client.FPostedRawData.capacity(), 0u) << c.length;
    }
}
