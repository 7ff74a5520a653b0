// The app's own test, built against the installed SDK and test kit.
#include <gtest/gtest.h>

#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

TEST(Hello, PressingTheButton)
{
    TAppTester app;
    app.Open(HELLO_APP, {.Width = 390, .Height = 844});
    // The app's own control is drawn by its own plug-in.
    EXPECT_NE(app.Page().find("qbgauge"), std::string::npos);
    const TPageReply reply = app.Click("Button1");
    EXPECT_EQ(app.Find<TButton>("Button1")->Caption(), "Pressed");
    EXPECT_TRUE(reply.Contains("Pressed"));
    EXPECT_TRUE(reply.Contains("this.Gauge1__val=75;"));
    EXPECT_THROW(app.Click("Button2"), EAppTestError);
}
