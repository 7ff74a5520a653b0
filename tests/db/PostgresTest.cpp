// The server and the contacts example on a real PostgreSQL server, which
// tests/db/postgres.sh runs around this program (a ctest fixture).
#include <cstdlib>
#include <fstream>
#include <map>

#include <quibo/ADODB.h>

#include "ContactsOverHttp.h"

namespace {
std::map<std::string, std::string> ReadState()
{
    std::map<std::string, std::string> state;
    std::ifstream in(POSTGRES_STATE);
    for (std::string line; std::getline(in, line);)
        if (const auto at = line.find('='); at != std::string::npos) state[line.substr(0, at)] = line.substr(at + 1);
    return state;
}

class Postgres : public ::testing::Test {
protected:
    void SetUp() override
    {
        FState = ReadState();
        ASSERT_FALSE(FState["port"].empty()) << "no database server: " << POSTGRES_STATE;
        FDb.SetConnectionString(WithoutPassword());
        FDb.SetPassword(Password());
        FDb.Open();
        FDb.Execute("DROP TABLE IF EXISTS contacts");
    }

    std::string WithoutPassword() { return "postgresql://host=127.0.0.1 port=" + FState["port"] + " dbname=quibo user=quibo connect_timeout=5"; }
    std::string Password() { return FState["password"]; }

    // The server started with this connection string, and the password in
    // the environment when given.
    bool Start(const std::string& connectionString, const std::string& envPassword = "")
    {
        AddContactsApp(FServer);
        FServer.WriteFile("config.json", nlohmann::json{{"port", 0}, {"connectionstring", connectionString}}.dump());
        if (!envPassword.empty()) setenv("QUIBO_DB_PASSWORD", envPassword.c_str(), 1);
        const bool started = FServer.Start();
        unsetenv("QUIBO_DB_PASSWORD");
        return started;
    }
    bool Says(const std::string& text) { return FServer.Output().find(text) != std::string::npos; }

    std::map<std::string, std::string> FState;
    TADOConnection FDb{nullptr};
    TServerProcess FServer;
};

TEST_F(Postgres, ContactsWithThePasswordFromTheEnvironment)
{
    ASSERT_TRUE(Start(WithoutPassword(), Password())) << FServer.Output();
    EXPECT_TRUE(Says("Database: DB ON\n")) << FServer.Output();
    TContactsPage page(FServer.Port());
    EXPECT_NE(page.Init().find("Label_Status__caption: \"0 contacts\""), std::string::npos);
    ExerciseContacts(
        page, [&] { return FDb.Query("SELECT name, phone FROM contacts ORDER BY id").Rows; },
        [&](const std::string& name) { return FDb.Query("SELECT id FROM contacts WHERE name = :n", {name}).Rows.at(0).at(0); });
    ASSERT_EQ(FServer.Stop(), 0);
    EXPECT_FALSE(Says(Password()));
    EXPECT_EQ(FServer.ReadFile("config.json").find(Password()), std::string::npos);
}

TEST_F(Postgres, AWrongPasswordLeavesTheServerAnswering)
{
    ASSERT_TRUE(Start(WithoutPassword() + " password=Zwrong" + Password())) << FServer.Output();
    EXPECT_TRUE(Says("Database: DB Off\n")) << FServer.Output();
    EXPECT_TRUE(Says("password=***")) << FServer.Output();
    EXPECT_TRUE(Says("authentication failed")) << FServer.Output();
    TContactsPage page(FServer.Port());
    EXPECT_NE(page.Init().find("Label_Status__caption: \"No database connection\""), std::string::npos);
    ASSERT_EQ(FServer.Stop(), 0);
    EXPECT_FALSE(Says("Zwrong")) << FServer.Output();
}

// Runs last: it stops the database server.
TEST_F(Postgres, AStoppedDatabaseLeavesTheServerAnswering)
{
    ASSERT_TRUE(Start(WithoutPassword(), Password())) << FServer.Output();
    TContactsPage page(FServer.Port());
    ASSERT_FALSE(page.Init().empty());
    page.Type("Edit_Name", "Ann");
    EXPECT_NE(page.Click("Button_Add").find(TContactsPage::Status("Added Ann")), std::string::npos);

    FDb.Close();
    ASSERT_EQ(std::system((std::string(POSTGRES_SCRIPT) + " halt " + POSTGRES_STATE).c_str()), 0);
    EXPECT_NE(page.Click("Button_Search").find(TContactsPage::Status("The database refused that")), std::string::npos);
    TContactsPage another(FServer.Port());
    EXPECT_NE(another.Init().find("Label_Status__caption: \"No database connection\""), std::string::npos);
    ASSERT_EQ(FServer.Stop(), 0);

    // Started again with the database down: closed, and still serving.
    TServerProcess server;
    AddContactsApp(server);
    server.WriteFile("config.json", nlohmann::json{{"port", 0}, {"connectionstring", WithoutPassword()}}.dump());
    ASSERT_TRUE(server.Start()) << server.Output();
    EXPECT_NE(server.Output().find("Database: DB Off\n"), std::string::npos) << server.Output();
    EXPECT_NE(TContactsPage(server.Port()).Init().find("No database connection"), std::string::npos);
}
}  // namespace
