// The app's own test, built against the installed SDK and test kit.
#include <gtest/gtest.h>

#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

TEST(Hello, PressingTheButton)
{
    TAppTester app;
    app.Open(HELLO_APP, {.Width = 390, .Height = 844});
    const TPageReply reply = app.Click("Button1");
    EXPECT_EQ(app.Find<TButton>("Button1")->Caption(), "Pressed");
    EXPECT_TRUE(reply.Contains("Pressed"));
    EXPECT_THROW(app.Click("Button2"), EAppTestError);
}
