/*
 * Tests TADOConnection over SOCI: a closed connection refuses use with EDatabaseError, and a
 * sqlite3 connection string opens a file in a temporary folder. Parameters are bound from a list
 * of strings by position, results come back as column names and rows of text, error messages leave
 * the password out, and QueryIntoGrid writes a result into a TStringGrid. Before each fixture
 * test, SqliteConnection opens a fresh database and creates an empty people table.
 */
#include <gtest/gtest.h>

#include <soci/soci.h>

#include <quibo/ADODB.h>
#include <quibo/Grids.h>

#include "TempFolder.h"

namespace {
class SqliteConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConnection.SetConnectionString("sqlite3://db=" + (FFolder.Path() / "test.db").string());
        FConnection.Open();
        FConnection.Execute("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, age INTEGER, score REAL)");
    }

    TTempFolder FFolder;
    // Members are destroyed in reverse order, so the connection goes before the folder it keeps
    // its file in.
    TADOConnection FConnection{nullptr};
};

TEST(ADOConnection, ClosedUntilOpened)
{
    TADOConnection connection(nullptr);
    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(connection.LoginPrompt());
    EXPECT_EQ(connection.Backend(), "");
    EXPECT_THROW(connection.Session(), EDatabaseError);
    EXPECT_THROW(connection.Execute("SELECT 1"), EDatabaseError);
    EXPECT_THROW(connection.Open(), EDatabaseError);  // no connection string
    connection.SetConnectionString("nosuchbackend://x");
    // An unknown backend name also fails, and the connection stays closed.
    EXPECT_THROW(connection.Open(), EDatabaseError);
    EXPECT_FALSE(connection.Connected());
}

TEST_F(SqliteConnection, OpensTheFileAndKeepsItsStringWhileOpen)
{
    EXPECT_TRUE(FConnection.Connected());
    EXPECT_EQ(FConnection.Backend(), "sqlite3");
    EXPECT_TRUE(std::filesystem::exists(FFolder.Path() / "test.db"));
    // The connection string cannot change while the connection is open.
    EXPECT_THROW(FConnection.SetConnectionString("sqlite3://db=other.db"), EDatabaseError);
    FConnection.Open();  // open stays open, same session
    // Counts come back as text, here "0".
    EXPECT_EQ(FConnection.Query("SELECT COUNT(*) AS n FROM people").Rows.at(0).at(0), "0");
    FConnection.Close();
    EXPECT_FALSE(FConnection.Connected());
    EXPECT_EQ(FConnection.Backend(), "");
    // Reopened, the data is the file's.
    FConnection.SetConnected(true);
    EXPECT_EQ(FConnection.Query("SELECT name FROM sqlite_master WHERE type = 'table'").Rows.at(0).at(0), "people");
}

TEST_F(SqliteConnection, ParametersAreBoundNotSpliced)
{
    const std::string hostile = "x'); DROP TABLE people; --";
    // Execute returns the number of rows changed; the hostile text is stored as plain data and the
    // table survives.
    EXPECT_EQ(FConnection.Execute("INSERT INTO people (name, age, score) VALUES (:n, :a, :s)", {hostile, "42", "1.5"}), 1);
    EXPECT_EQ(FConnection.Execute("INSERT INTO people (name) VALUES (:n)", {"Bob"}), 1);
    // Parameters bind by their order in the list: Bob to :n, 40 to :a.
    const TDbRows rows = FConnection.Query("SELECT id, name, age, score FROM people WHERE name = :n OR age > :a ORDER BY id",
                                           {"Bob", "40"});
    EXPECT_EQ(rows.Columns, (std::vector<std::string>{"id", "name", "age", "score"}));
    // NULL reads as empty text; numbers in their shortest form.
    EXPECT_EQ(rows.Rows, (std::vector<std::vector<std::string>>{{"1", hostile, "42", "1.5"}, {"2", "Bob", "", ""}}));
    // The update touches both rows, so it returns 2.
    EXPECT_EQ(FConnection.Execute("UPDATE people SET age = :a", {"7"}), 2);
    // A classic injection text matches no name, since it is compared as a value.
    EXPECT_EQ(FConnection.Query("SELECT name FROM people WHERE name = :n", {"' OR '1'='1"}).Rows.size(), 0u);
}

TEST_F(SqliteConnection, FailuresAreDatabaseErrorsWithoutThePassword)
{
    // With a password set, the error text must carry the statement but not that string.
    FConnection.SetPassword("Zs3cret");
    try {
        // The backend quotes the statement back in its message.
        FConnection.Execute("SELEC 'Zs3cret'");
        FAIL() << "no error";
    } catch (const EDatabaseError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("SELEC"), std::string::npos) << text;
        EXPECT_EQ(text.find("Zs3cret"), std::string::npos) << text;
    }
    EXPECT_THROW(FConnection.Query("SELECT * FROM nowhere"), EDatabaseError);
    // A failed statement leaves the connection open.
    EXPECT_TRUE(FConnection.Connected());
}

TEST_F(SqliteConnection, QueryIntoGridWritesNamesThenRows)
{
    FConnection.Execute("INSERT INTO people (name, age) VALUES ('Ann', 30), ('Bob', 40), ('Cy', 50)");
    TStringGrid grid(nullptr);
    // The grid starts larger than the result, so the shrink to 2 columns and 3 rows comes from the
    // query.
    grid.SetColCount(9);
    grid.SetRowCount(9);
    // Returns data rows only, 2; the grid also gets one header row of names.
    EXPECT_EQ(FConnection.QueryIntoGrid(&grid, "SELECT name, age FROM people WHERE age >= :a ORDER BY age", {"40"}), 2);
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.FixedCols(), 1);  // the grid's own choice stays
    const std::vector<std::string> cells{grid.Cells(0, 0), grid.Cells(1, 0), grid.Cells(0, 1), grid.Cells(1, 1),
                                         grid.Cells(0, 2), grid.Cells(1, 2)};
    EXPECT_EQ(cells, (std::vector<std::string>{"name", "age", "Bob", "40", "Cy", "50"}));

    // Nothing found: the names and one empty row, none of the old texts.
    EXPECT_EQ(FConnection.QueryIntoGrid(&grid, "SELECT name, age FROM people WHERE age > :a", {"99"}), 0);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cells(0, 0), "name");
    EXPECT_EQ(grid.Cells(0, 1), "");
    EXPECT_EQ(grid.Cells(1, 1), "");
    EXPECT_THROW(FConnection.QueryIntoGrid(nullptr, "SELECT 1"), std::invalid_argument);
}

// An app that wants SOCI itself uses the same session.
TEST_F(SqliteConnection, SessionIsTheSociSession)
{
    std::string name = "Dee";
    // soci::use binds the name variable; the statement runs when the full expression ends.
    FConnection.Session() << "INSERT INTO people (name) VALUES (:n)", soci::use(name);
    EXPECT_EQ(FConnection.Query("SELECT name FROM people").Rows.at(0).at(0), "Dee");
}
}  // namespace
