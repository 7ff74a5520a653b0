// The contacts example, loaded as the server loads it, on a SQLite file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <quibo/Quibo.h>

#include "TempFolder.h"

namespace {
PqbLoad LoadExport()
{
    static void* library = dlopen(CONTACTS_APP, RTLD_NOW);
    return library ? reinterpret_cast<PqbLoad>(dlsym(library, qbLoadName)) : nullptr;
}

class ContactsApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(LoadExport(), nullptr) << dlerror();
        FConnection.SetConnectionString("sqlite3://db=" + (FFolder.Path() / "contacts.db").string());
    }
    void TearDown() override { delete FForm; }

    void Load()
    {
        FForm = LoadExport()("{}", &FConnection, Application, Screen);
        ASSERT_NE(FForm, nullptr);
    }
    template <class T>
    T* Find(const char* name) const
    {
        auto* component = dynamic_cast<T*>(FForm->FindComponent(name));
        EXPECT_NE(component, nullptr) << name;
        return component;
    }
    void Type(const char* edit, const std::string& text) { Find<TEdit>(edit)->SetText(text); }
    void Click(const char* button) { Find<TButton>(button)->Click(); }
    std::string Status() const { return Find<TLabel>("Label_Status")->Caption(); }
    void Add(const std::string& name, const std::string& phone, const std::string& email)
    {
        Click("Button_New");
        Type("Edit_Name", name);
        Type("Edit_Phone", phone);
        Type("Edit_Email", email);
        Click("Button_Add");
    }
    // The names the grid lists, top to bottom.
    std::vector<std::string> Listed() const
    {
        auto* grid = Find<TStringGrid>("StringGrid_Contacts");
        std::vector<std::string> names;
        for (int row = 1; row < grid->RowCount(); ++row)
            if (!grid->Cells(0, row).empty()) names.push_back(grid->Cells(1, row));
        return names;
    }
    std::vector<std::vector<std::string>> Stored()
    {
        return FConnection.Query("SELECT name, phone, email FROM contacts ORDER BY id").Rows;
    }

    TTempFolder FFolder;
    TADOConnection FConnection{nullptr};
    TForm* FForm = nullptr;
};

// The server hands the connection closed when config.json names none: the
// app opens it with the string it holds and creates its table.
TEST_F(ContactsApp, OpensAClosedConnectionAndCreatesItsTable)
{
    Load();
    EXPECT_TRUE(FConnection.Connected());
    EXPECT_EQ(Status(), "0 contacts");
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(Find<TStringGrid>("StringGrid_Contacts")->Cells(1, 0), "name");
}

TEST_F(ContactsApp, AddSearchEditDelete)
{
    Load();
    Add("Ann Lee", "111", "ann@example.org");
    EXPECT_EQ(Status(), "Added Ann Lee");
    Click("Button_New");
    EXPECT_EQ(Find<TEdit>("Edit_Name")->Text(), "");
    Add("Bob", "555-1234", "");
    Add("Carol", "", "carol@lee.example");
    Add("", "999", "");
    EXPECT_EQ(Status(), "A contact needs a name");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Ann Lee", "Bob", "Carol"}));

    // Any column, without regard to case; % and _ are only characters.
    for (const auto& [search, names] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"LEE", {"Ann Lee", "Carol"}}, {"555", {"Bob"}}, {"%", {}}, {"_", {}}, {"", {"Ann Lee", "Bob", "Carol"}}}) {
        Type("Edit_Search", search);
        Click("Button_Search");
        EXPECT_EQ(Listed(), names) << search;
        EXPECT_EQ(Status(), std::to_string(names.size()) + (names.size() == 1 ? " contact" : " contacts")) << search;
    }

    // Picking Bob's row (the cell, then the click, as the page does) loads
    // him into the fields; Save writes them back.
    auto* grid = Find<TStringGrid>("StringGrid_Contacts");
    ASSERT_TRUE(grid->FocusCell(0, 2));
    grid->Click();
    EXPECT_EQ(Find<TEdit>("Edit_Name")->Text(), "Bob");
    EXPECT_EQ(Find<TEdit>("Edit_Phone")->Text(), "555-1234");
    Type("Edit_Name", "Robert");
    Type("Edit_Email", "bob@example.org");
    Click("Button_Save");
    EXPECT_EQ(Status(), "Saved Robert");
    EXPECT_EQ(Stored()[1], (std::vector<std::string>{"Robert", "555-1234", "bob@example.org"}));

    const std::string annId = FConnection.Query("SELECT id FROM contacts WHERE name = :n", {"Ann Lee"}).Rows.at(0).at(0);
    Type("Edit_Id", annId);
    EXPECT_EQ(Find<TEdit>("Edit_Email")->Text(), "ann@example.org");
    // Delete asks the user first (the answer comes as a request of its
    // own): nothing is gone yet.
    Click("Button_Delete");
    EXPECT_EQ(Stored().size(), 3u);
    FConnection.Execute("DELETE FROM contacts WHERE id = :id", {annId});

    // Nothing picked, or gone already.
    Type("Edit_Id", "");
    Click("Button_Delete");
    EXPECT_EQ(Status(), "Pick a contact first");
    Type("Edit_Id", annId);
    Type("Edit_Name", "Ghost");
    Click("Button_Save");
    EXPECT_EQ(Status(), "No contact " + annId);
    EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(ContactsApp, SearchTextNeverBecomesSql)
{
    Load();
    Add("Ann", "1", "a@x");
    for (const char* hostile : {"' OR '1'='1", "%' OR 1=1 --", "'; DROP TABLE contacts; --", "!' ESCAPE '"}) {
        Type("Edit_Search", hostile);
        Click("Button_Search");
        EXPECT_EQ(Status(), "0 contacts") << hostile;
        EXPECT_TRUE(Listed().empty()) << hostile;
    }
    EXPECT_EQ(Stored().size(), 1u);
    // A name full of quotes is stored as typed.
    Add("O'Brien \"Quote\" --", "", "");
    Type("Edit_Search", "o'brien");
    Click("Button_Search");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"O'Brien \"Quote\" --"}));
}

TEST_F(ContactsApp, WithoutADatabaseItSaysSoAndStaysUsable)
{
    FConnection.SetConnectionString("sqlite3://db=" + (FFolder.Path() / "missing" / "x.db").string());
    Load();
    EXPECT_FALSE(FConnection.Connected());
    EXPECT_EQ(Status(), "No database connection");
    EXPECT_FALSE(Find<TButton>("Button_Add")->Enabled());
    Type("Edit_Name", "Ann");
    Click("Button_Add");  // a plug-in that clicks anyway gets an answer, not a crash
    EXPECT_EQ(Status(), "The database refused that");
}
}  // namespace
