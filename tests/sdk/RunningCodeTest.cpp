#include <gtest/gtest.h>

#include <stdexcept>

#include <quibo/Forms.h>
#include <quibo/RunningCode.h>
#include <quibo/StdCtrls.h>

TEST(RunningCode, NamesAppFormAndControlAndGoesBackWhenDone)
{
    TForm form(nullptr);
    form.SetName("ShopForm");
    form.SetHint(R"({"class":"shop"})");
    auto* button = new TButton(&form);
    button->SetName("Buy");
    EXPECT_STREQ(TRunningCode::Now(), "");
    {
        const TRunningCode outer(&form, "_screen");
        EXPECT_STREQ(TRunningCode::Now(), "app shop, form ShopForm, _screen");
        {
            const TRunningCode inner(button, "onclick");
            EXPECT_STREQ(TRunningCode::Now(), "app shop, form ShopForm, control Buy, onclick");
        }
        EXPECT_STREQ(TRunningCode::Now(), "app shop, form ShopForm, _screen");
    }
    EXPECT_STREQ(TRunningCode::Now(), "");
    EXPECT_EQ(TRunningCode::TakeFailed(), "");
}

TEST(RunningCode, AnExceptionLeavingAppCodeIsNamedOnce)
{
    TForm form(nullptr);
    form.SetName("F");
    auto* button = new TButton(&form);
    button->SetName("B");
    try {
        const TRunningCode outer(&form, "event");
        const TRunningCode inner(button, "onclick");
        throw std::runtime_error("boom");
    } catch (const std::exception&) {
        // The innermost code the exception left, not the event around it.
        EXPECT_EQ(TRunningCode::TakeFailed(), "form F, control B, onclick");
    }
    EXPECT_EQ(TRunningCode::TakeFailed(), "");
    EXPECT_STREQ(TRunningCode::Now(), "");
}

TEST(RunningCode, BrowserNamesStayOneBoundedLine)
{
    const TRunningCode running("event\r\n[ERROR] forged" + std::string(2 * TRunningCode::Capacity, 'x'));
    const std::string line = TRunningCode::Now();
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(line.substr(0, 9), "event??[E");
    EXPECT_EQ(line.size(), TRunningCode::Capacity - 1);
}
