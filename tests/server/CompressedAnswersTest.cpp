// A page's answers go compressed through the real listener when the client
// accepts a coding, and plain when it accepts none.
#include "Decompress.h"
#include "TestAppServer.h"

namespace {
using CompressedAnswers = TestAppServer;
}  // namespace

TEST_F(CompressedAnswers, APageGoesInTheCodingItsClientAccepts)
{
    ASSERT_TRUE(StartWith(R"({"port":0})")) << FServer->Output();
    const auto plain = Message(kInit);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Header("Content-Encoding"), "");
    EXPECT_EQ(ReplyJson(plain->Body)["m"], "html");

    const auto packed = Message(kInit, "Accept-Encoding: gzip, deflate\r\n");
    ASSERT_TRUE(packed);
    ASSERT_EQ(packed->Status, 200);
    EXPECT_EQ(packed->Header("Content-Encoding"), "gzip");
    EXPECT_EQ(packed->Header("Vary"), "Accept-Encoding");
    EXPECT_LT(packed->Body.size(), plain->Body.size());
    const auto page = ReplyJson(Gunzip(packed->Body));
    EXPECT_EQ(page["m"], "html");
    EXPECT_NE(page["o"].get<std::string>().find("Click me"), std::string::npos);
}
