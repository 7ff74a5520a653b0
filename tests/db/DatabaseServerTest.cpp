// The server's one connection at start-up, and the contacts example on the
// default SQLite file, with the real server program over loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <quibo/ADODB.h>

#include "ContactsOverHttp.h"

namespace {
// A loopback port nothing listens on: a database that is not running.
std::uint16_t ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string Config(const std::string& connectionString)
{
    return nlohmann::json{{"port", 0}, {"connectionstring", connectionString}}.dump();
}

struct TStartCase {
    const char* Name;
    std::string ConfigText;  // empty: no config.json
    const char* EnvPassword;  // nullptr: not set
    const char* Database;     // the state line
    const char* Reason;       // in the output, or nullptr for no message
    const char* Status;       // the contacts page's first status
    const char* Secret;       // never in the output
    const char* FileMade;     // a SQLite file the base folder gains
};

class StartUp : public ::testing::TestWithParam<TStartCase> {};

TEST_P(StartUp, OpensWhenConfiguredAndAlwaysServes)
{
    const TStartCase& test = GetParam();
    TServerProcess server;
    AddContactsApp(server);
    if (!test.ConfigText.empty()) server.WriteFile("config.json", test.ConfigText);
    if (test.EnvPassword) setenv("QUIBO_DB_PASSWORD", test.EnvPassword, 1);
    const bool started = server.Start();
    unsetenv("QUIBO_DB_PASSWORD");
    ASSERT_TRUE(started) << server.Output();

    EXPECT_NE(server.Output().find(std::string("Database: ") + test.Database + "\n"), std::string::npos) << server.Output();
    if (test.Reason) {
        EXPECT_NE(server.Output().find(test.Reason), std::string::npos) << server.Output();
    } else {
        EXPECT_EQ(server.Output().find("DB Off:"), std::string::npos) << server.Output();
    }

    TContactsPage page(server.Port());
    const std::string html = page.Init();
    EXPECT_NE(html.find(std::string("Label_Status__caption: \"") + test.Status + "\""), std::string::npos) << html;
    if (test.FileMade) {
        EXPECT_TRUE(std::filesystem::exists(server.Base() / test.FileMade));
    }

    ASSERT_EQ(server.Stop(), 0);
    if (test.Secret) {
        EXPECT_EQ(server.Output().find(test.Secret), std::string::npos) << server.Output();
    }
    // The password from the environment never reaches the file written back.
    if (test.EnvPassword) {
        EXPECT_EQ(server.ReadFile("config.json").find(test.EnvPassword), std::string::npos);
    }
}

const std::string refused = "postgresql://host=127.0.0.1 port=" + std::to_string(ClosedPort()) + " dbname=x user=u connect_timeout=3";

INSTANTIATE_TEST_SUITE_P(
    Database, StartUp,
    ::testing::Values(
        // Nothing configured: the server opens the built-in SQLite file in
        // the base folder, and the apps use it.
        TStartCase{"none", "", nullptr, "DB ON", nullptr, "0 contacts", nullptr, "quibo.db"},
        TStartCase{"sqlite", Config("sqlite3://db=mine.db"), nullptr, "DB ON", nullptr, "0 contacts", nullptr, "mine.db"},
        TStartCase{"bad_file", Config("sqlite3://db=missing/x.db"), nullptr, "DB Off", "DB Off: sqlite3://db=missing/x.db: ",
                   "No database connection", nullptr, nullptr},
        TStartCase{"refused", Config(refused + " password=Zsecret1"), nullptr, "DB Off", "password=***",
                   "No database connection", "Zsecret1", nullptr},
        TStartCase{"refused_env", Config(refused), "Zsecret2", "DB Off", "DB Off: postgresql://host=127.0.0.1",
                   "No database connection", "Zsecret2", nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Database, ContactsOnTheDefaultSqliteFile)
{
    TServerProcess server;
    AddContactsApp(server);
    ASSERT_TRUE(server.Start()) << server.Output();
    TContactsPage page(server.Port());
    ASSERT_FALSE(page.Init().empty());

    TADOConnection db(nullptr);
    db.SetConnectionString("sqlite3://db=" + (server.Base() / "quibo.db").string());
    db.Open();
    ExerciseContacts(
        page, [&] { return db.Query("SELECT name, phone FROM contacts ORDER BY id").Rows; },
        [&](const std::string& name) { return db.Query("SELECT id FROM contacts WHERE name = :n", {name}).Rows.at(0).at(0); });
    EXPECT_EQ(server.Stop(), 0);
}
}  // namespace
