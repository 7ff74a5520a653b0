// The contacts example against an in-memory SQLite database: add, search,
// edit and delete, as a user does them on the page.
#include <gtest/gtest.h>

#include <quibo/Quibo.h>
#include <quibo/TestKit.h>

namespace {
class Contacts : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db.SetConnectionString("sqlite3://db=:memory:");
        Db.Open();
        App.SetConnection(&Db);
        App.Open(CONTACTS_APP);
    }

    std::string Status() const { return App.Find<TLabel>("Label_Status")->Caption(); }
    TStringGrid* Grid() const { return App.Find<TStringGrid>("StringGrid_Contacts"); }

    void Fill(const std::string& name, const std::string& phone, const std::string& email)
    {
        App.Type("Edit_Name", name);
        App.Type("Edit_Phone", phone);
        App.Type("Edit_Email", email);
    }

    std::vector<std::vector<std::string>> Rows()
    {
        return Db.Query("SELECT name, phone, email FROM contacts ORDER BY id").Rows;
    }

    TADOConnection Db{nullptr};
    TAppTester App{QUIBO_BASE_DIR "/vcls"};
};

TEST_F(Contacts, AddSearchEditDelete)
{
    EXPECT_EQ(Status(), "0 contacts");

    Fill("Ada Lovelace", "+44 1", "ada@example.org");
    const TPageReply added = App.Click("Button_Add");
    EXPECT_EQ(Status(), "Added Ada Lovelace");
    EXPECT_TRUE(added.Contains("Added Ada Lovelace"));
    App.Click("Button_New");
    EXPECT_EQ(App.Find<TEdit>("Edit_Name")->Text(), "");
    Fill("Charles Babbage", "+44 2", "charles@example.org");
    App.Click("Button_Add");
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"Ada Lovelace", "+44 1", "ada@example.org"},
                                                             {"Charles Babbage", "+44 2", "charles@example.org"}}));

    // A search matches any part of name, phone or e-mail, ignoring case.
    App.Type("Edit_Search", "BAB");
    App.Click("Button_Search");
    EXPECT_EQ(Status(), "1 contact");
    EXPECT_EQ(Grid()->Cells(1, 1), "Charles Babbage");

    // No row is chosen until the user picks one; picking it loads the
    // contact into the fields, also by the cell that is current already.
    EXPECT_EQ(Grid()->Row(), -1);
    App.SelectCell("StringGrid_Contacts", 1, 1);
    App.SelectCell("StringGrid_Contacts", 1, 1);
    EXPECT_EQ(App.Find<TEdit>("Edit_Id")->Text(), Grid()->Cells(0, 1));
    EXPECT_EQ(App.Find<TEdit>("Edit_Email")->Text(), "charles@example.org");
    App.Type("Edit_Phone", "+44 20 7946 0000");
    App.Click("Button_Save");
    EXPECT_EQ(Status(), "Saved Charles Babbage");
    EXPECT_EQ(Rows()[1][1], "+44 20 7946 0000");

    // Delete asks first; No keeps the contact.
    App.Click("Button_Delete");
    ASSERT_TRUE(App.MessageBoxOpen());
    EXPECT_EQ(Rows().size(), 2u);
    App.AnswerMessageBox(mrNo);
    EXPECT_EQ(Rows().size(), 2u);
    App.Click("Button_Delete");
    App.AnswerMessageBox(mrYes);
    EXPECT_EQ(Status().rfind("Deleted contact ", 0), 0u) << Status();
    EXPECT_EQ(App.Find<TEdit>("Edit_Id")->Text(), "");
    EXPECT_EQ(Rows().size(), 1u);
    App.Type("Edit_Search", "");
    App.Click("Button_Search");
    EXPECT_EQ(Status(), "1 contact");
    EXPECT_EQ(Grid()->Cells(1, 1), "Ada Lovelace");
}

TEST_F(Contacts, RefusesWhatItCannotStore)
{
    struct TCase {
        const char* Button;
        const char* Id;
        const char* Status;
    };
    const TCase cases[] = {
        {"Button_Add", "", "A contact needs a name"},
        {"Button_Save", "", "Pick a contact first"},
        {"Button_Delete", "x1", "Pick a contact first"},
        {"Button_Save", "41", "A contact needs a name"},
        {"Button_Delete", "41", "No contact 41"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Button) + " with id '" + c.Id + "'");
        App.Type("Edit_Id", c.Id);
        App.Click(c.Button);
        if (App.MessageBoxOpen()) App.AnswerMessageBox(mrYes);
        EXPECT_EQ(Status(), c.Status);
    }
    EXPECT_TRUE(Rows().empty());
}

TEST(ContactsWithoutDatabase, SaysSoAndDisablesItsButtons)
{
    TAppTester app{QUIBO_BASE_DIR "/vcls"};
    app.Open(CONTACTS_APP);
    EXPECT_EQ(app.Find<TLabel>("Label_Status")->Caption(), "No database connection");
    EXPECT_THROW(app.Click("Button_Add"), EAppTestError);
}
}  // namespace
