#include <gtest/gtest.h>

#include <quibo/ADODB.h>

namespace {
struct TMaskCase {
    const char* Text;
    const char* Masked;
};

class Mask : public ::testing::TestWithParam<TMaskCase> {};

TEST_P(Mask, HidesEveryPasswordAndNothingElse)
{
    EXPECT_EQ(qbMaskConnectionString(GetParam().Text), GetParam().Masked);
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionString, Mask,
    ::testing::Values(
        TMaskCase{"sqlite3://db=quibo.db", "sqlite3://db=quibo.db"},
        TMaskCase{"postgresql://host=127.0.0.1 port=5432 dbname=shop user=shop password=s3cret",
                  "postgresql://host=127.0.0.1 port=5432 dbname=shop user=shop password=***"},
        // Quoted with an escaped quote and a space, then more parameters.
        TMaskCase{R"(postgresql://password='it\'s secret' user=shop)", "postgresql://password=*** user=shop"},
        TMaskCase{"postgresql://user=shop PassWord = a;b dbname=x", "postgresql://user=shop PassWord = *** dbname=x"},
        // A semicolon-style value runs to the semicolon, spaces included.
        TMaskCase{"odbc://DSN=shop;UID=shop;PWD=two words;Extra=1", "odbc://DSN=shop;UID=shop;PWD=***;Extra=1"},
        TMaskCase{"odbc://DSN=shop;pwd={a;b}}c};UID=u", "odbc://DSN=shop;pwd=***;UID=u"},
        TMaskCase{"Provider=X;Jet OLEDB:Database Password=hush;Mode=Share", "Provider=X;Jet OLEDB:Database Password=***;Mode=Share"},
        TMaskCase{"mysql://db=shop user=u passwd=p", "mysql://db=shop user=u passwd=***"},
        TMaskCase{"odbc://Driver=PostgreSQL;Server=postgresql://shop:pw@db.local/shop",
                  "odbc://Driver=PostgreSQL;Server=postgresql://shop:***@db.local/shop"},
        // Empty passwords and keys that only contain the word stay as they are.
        TMaskCase{"odbc://DSN=shop;PWD=;PasswordHint=x", "odbc://DSN=shop;PWD=;PasswordHint=x"},
        TMaskCase{"", ""}));

struct TPasswordCase {
    const char* Text;
    const char* Password;
    const char* Result;
};

class WithPassword : public ::testing::TestWithParam<TPasswordCase> {};

TEST_P(WithPassword, AddsItInTheBackendsSyntaxOnlyWhenMissing)
{
    EXPECT_EQ(qbWithPassword(GetParam().Text, GetParam().Password), GetParam().Result);
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionString, WithPassword,
    ::testing::Values(
        TPasswordCase{"postgresql://dbname=x user=u", R"(it's a\b)", R"(postgresql://dbname=x user=u password='it\'s a\\b')"},
        TPasswordCase{"odbc://DSN=x;UID=u", "a}b;c", "odbc://DSN=x;UID=u;PWD={a}}b;c}"},
        TPasswordCase{"odbc://DSN=x;", "p", "odbc://DSN=x;PWD={p}"},
        TPasswordCase{"postgresql://dbname=x password=given", "other", "postgresql://dbname=x password=given"},
        TPasswordCase{"postgresql://dbname=x", "", "postgresql://dbname=x"},
        TPasswordCase{"sqlite3://db=quibo.db", "p", "sqlite3://db=quibo.db"}));

// What is added is found again by the mask: the round trip shows nothing.
TEST(ConnectionString, AnAddedPasswordIsMaskedToo)
{
    for (const char* text : {"postgresql://dbname=x", "odbc://DSN=x"}) {
        const std::string masked = qbMaskConnectionString(qbWithPassword(text, R"(Zq' Z}Z\)"));
        EXPECT_EQ(masked.find('Z'), std::string::npos) << masked;
        EXPECT_NE(masked.find("***"), std::string::npos) << masked;
    }
}
}  // namespace
