#pragma once
// The database connection: one per server, handed to every app's qbLoad,
// open or closed. It wraps a SOCI session, so a connection string is
// SOCI's: "backend://parameters".
//
//   sqlite3://db=quibo.db                                   (the default)
//   postgresql://host=127.0.0.1 port=5432 dbname=shop user=shop password=...
//   odbc://DSN=shop;UID=shop;PWD=...
//
// Apps run queries through Query/Execute (bound parameters, no SOCI header
// needed). An app that wants SOCI itself includes <soci/soci.h>, links
// soci_core and uses Session(); this header only names the class, so SOCI
// stays out of every other app's build.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <quibo/Component.h>

namespace soci {
class session;
}
class TStringGrid;

// A database failure; its text never holds the connection's password.
class QB_API EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The rows of a query, every value as text (NULL as empty text).
struct TDbRows {
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;
};

class QB_API TADOConnection : public TComponent {
    QB_CLASS(TADOConnection, TComponent)

    explicit TADOConnection(TComponent* AOwner);
    ~TADOConnection() override;

    // Setting it while open is an EDatabaseError, as the classic component.
    const std::string& ConnectionString() const { return FConnectionString; }
    void SetConnectionString(const std::string& value);
    // A password kept apart from the connection string (from the
    // environment, say): used by Open when the string names none, and never
    // part of ConnectionString().
    void SetPassword(const std::string& value) { FPassword = value; }

    // A server has nobody to ask, so no prompt is ever shown; kept for forms
    // written against the classic component.
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool value) { FLoginPrompt = value; }

    // EDatabaseError when the connection cannot be made; open stays open.
    void Open();
    void Close();
    bool Connected() const { return FSession != nullptr; }
    void SetConnected(bool value) { value ? Open() : Close(); }

    // The SOCI session; EDatabaseError when closed.
    soci::session& Session();
    // "sqlite3", "postgresql", "odbc", ... while open; empty when closed.
    std::string Backend() const;

    // Runs one statement; each :name placeholder in order takes the next
    // parameter, bound (never spliced into the text). Give every placeholder
    // a name of its own: backends disagree on what a repeated one means.
    // The rows affected.
    long long Execute(const std::string& sql, const std::vector<std::string>& params = {});
    TDbRows Query(const std::string& sql, const std::vector<std::string>& params = {});
    // Query into a grid: one fixed row of column names, then the rows (one
    // empty row when the query found none, as a grid keeps a row below its
    // fixed one). The grid's fixed columns stay as they are. The number of
    // rows found.
    int QueryIntoGrid(TStringGrid* grid, const std::string& sql, const std::vector<std::string>& params = {});

private:
    std::string FConnectionString;
    std::string FPassword;
    bool FLoginPrompt = false;
    soci::session* FSession = nullptr;
};

// The design-time connection string: the SQLite file "quibo.db" in the
// base folder, which is the server's working directory.
inline constexpr const char* qbDefaultConnectionString = "sqlite3://db=quibo.db";

// The connection string fit to show: every password value (password=,
// pwd=, ..., and user:password@ in addresses) replaced by "***".
QB_API std::string qbMaskConnectionString(std::string_view connectionString);
// The connection string with the password added in the backend's syntax,
// unless it names one already or the password is empty.
QB_API std::string qbWithPassword(std::string_view connectionString, std::string_view password);
