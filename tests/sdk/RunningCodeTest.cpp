#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

// Code holding the core thread past the threshold is reported once, when the
// outermost code ends, named by the code of the same form inside it; code
// of another form nested in it (a request run while the app pumped the
// loop) does not take the blame.
TEST(RunningCode, LongCodeIsNamedByItsOwnForm)
{
    TForm shop(nullptr), other(nullptr);
    shop.SetName("ShopForm");
    other.SetName("OtherForm");
    auto* buy = new TButton(&shop);
    buy->SetName("Buy");
    auto* help = new TButton(&other);
    help->SetName("Help");
    std::vector<std::string> reports;
    TRunningCode::WatchLong(std::chrono::milliseconds(1),
                            [&](std::string_view line, auto) { reports.emplace_back(line); });
    const auto hold = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    {
        const TRunningCode outer(&shop, "Buy");
        const TRunningCode inner(buy, "onclick");
        hold();
    }
    {
        const TRunningCode outer(&shop, "Buy");
        const TRunningCode nested(help, "onclick");
        hold();
    }
    TRunningCode::WatchLong(std::chrono::milliseconds(0), {});
    {
        const TRunningCode unwatched(&shop, "Buy");
        hold();
    }
    EXPECT_EQ(reports, (std::vector<std::string>{"form ShopForm, control Buy, onclick", "form ShopForm, Buy"}));
}
