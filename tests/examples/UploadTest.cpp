// The upload example: a file chosen, then its upload finished.
#include <gtest/gtest.h>

#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

TEST(Upload, ChosenThenStored)
{
    TAppTester app{QUIBO_BASE_DIR "/vcls"};
    app.Open(UPLOAD_APP);
    // Browsers put a folder of their own before the name; it is dropped.
    const TPageReply chosen = app.ChooseFile("Picker", "C:\\fakepath\\report 1.pdf");
    EXPECT_EQ(app.Find<TFileUpload>("Picker")->FileName(), "report 1.pdf");
    EXPECT_EQ(app.Find<TLabel>("Status")->Caption(), "Ready to upload report 1.pdf");
    EXPECT_TRUE(chosen.Contains("Ready to upload report 1.pdf"));
    app.FinishUpload("Picker");
    EXPECT_EQ(app.Find<TLabel>("Status")->Caption(), "Stored report 1.pdf");
}
