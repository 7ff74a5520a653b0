// The chat example: what one page sends reaches every other open page
// without a click there, and who is here follows the pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

namespace {
std::vector<std::string> Items(const TAppTester& page, const char* name)
{
    std::vector<std::string> items;
    const TStrings& list = page.Find<TListBox>(name)->Items();
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    return items;
}

bool Pushed(const std::vector<TPageReply>& pushes, const std::string& text)
{
    for (const auto& push : pushes)
        if (push.Kind == TReplyKind::Update && push.Contains(text)) return true;
    return false;
}
}  // namespace

TEST(Chat, WhatOnePageSaysEveryOtherPageHearsAtOnce)
{
    TAppTester ann{QUIBO_BASE_DIR "/vcls"}, bob{QUIBO_BASE_DIR "/vcls"};
    ann.Open(CHAT_APP);
    bob.Open(CHAT_APP);
    const std::string annName = Items(ann, "People")[0];
    EXPECT_TRUE(Pushed(ann.Pushes(), "joined")) << "Ann hears Bob come in";

    bob.Type("MessageEdit", "hello, Ann");
    const TPageReply own = bob.Click("SendButton");
    EXPECT_TRUE(own.Contains("hello, Ann")) << "the sender's own reply carries it";
    EXPECT_TRUE(bob.Pushes().empty()) << "and nothing comes twice";
    const auto heard = ann.Pushes();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].Contains("hello, Ann"));
    EXPECT_NE(ann.Find<TMemo>("Lines")->Lines().Text().find("hello, Ann"), std::string::npos);
    EXPECT_EQ(bob.Find<TEdit>("MessageEdit")->Text(), "");

    // A blank message says nothing.
    bob.Type("MessageEdit", "   ");
    bob.Click("SendButton");
    EXPECT_TRUE(ann.Pushes().empty());

    // Who is here: both, each marked on their own page; one goes, the other sees it.
    EXPECT_EQ(Items(bob, "People").size(), 2u);
    {
        TAppTester cid{QUIBO_BASE_DIR "/vcls"};
        cid.Open(CHAT_APP);
        EXPECT_EQ(Items(cid, "People").size(), 3u);
        EXPECT_EQ(Items(ann, "People").size(), 3u);
        ann.Pushes();
    }
    EXPECT_EQ(Items(ann, "People").size(), 2u);
    EXPECT_TRUE(Pushed(ann.Pushes(), "left"));
    EXPECT_EQ(Items(ann, "People")[0], annName);
}
