/*
 * Finds, masks and adds passwords in database connection strings, and wraps a SOCI session for
 * opening, running statements and reading rows as text. Parse locates password spans, both
 * key=value pairs and user:password@ in addresses; qbMaskConnectionString overwrites them with
 * "***", and qbWithPassword appends a separate password only when the string carries none.
 * TADOConnection keeps the string and password apart, joins them only when it opens the session,
 * and sends failures caught in Open, Execute and Query through Rethrow, which scrubs the known
 * passwords from the message. QueryIntoGrid lays Query's text cells out under a header row.
 */
#include <quibo/ADODB.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <memory>

#include <soci/soci.h>

#include <quibo/Grids.h>

namespace {
struct TSpan {
    // Begin and End let masking replace the value in place, so a quoted or braced password is
    // covered with its quotes; for a user:password@ span they bound the password alone.
    std::size_t Begin = 0, End = 0;  // the value as written, quotes included
    std::string Value;               // unquoted
};

struct TParsed {
    std::string Backend;  // lower case, empty when the string names none
    // True when pairs are split by semicolons, false for the whitespace-separated backends listed
    // in Parse.
    bool Semicolons = false;
    std::vector<TSpan> Passwords;
};

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsPasswordKey(std::string_view key)
{
    while (!key.empty() && IsSpace(key.front())) key.remove_prefix(1);
    while (!key.empty() && IsSpace(key.back())) key.remove_suffix(1);
    const std::string lower = LowerCase(key);
    // After trimming, "pwd", "passwd" and any key ending in "password" count, so " DB_Password "
    // matches as well.
    return lower == "pwd" || lower == "passwd" || lower.ends_with("password");
}

// Reads the value starting at i: {braced} (ODBC, "}}" inside), 'quoted' or
// "quoted" (backslash escapes, doubled quotes), or plain up to the separator.
TSpan ReadValue(std::string_view text, std::size_t i, bool semicolons)
{
    // Begin stays on the opening brace or quote, so the span includes it.
    TSpan span{i, i, {}};
    const std::size_t n = text.size();
    if (i < n && text[i] == '{') {
        for (++i; i < n; ++i) {
            if (text[i] == '}') {
                // Inside braces "}}" is one literal '}', and a single '}' ends the value: {a}}b}
                // reads as a}b.
                if (i + 1 < n && text[i + 1] == '}') {
                    span.Value += '}';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            span.Value += text[i];
        }
    } else if (i < n && (text[i] == '\'' || text[i] == '"')) {
        const char quote = text[i];
        for (++i; i < n; ++i) {
            // A backslash takes the next character literally, the quote character included; an
            // unclosed quote reads to the end of the text.
            if (text[i] == '\\' && i + 1 < n) {
                span.Value += text[++i];
            } else if (text[i] == quote) {
                if (i + 1 < n && text[i + 1] == quote) {
                    span.Value += quote;
                    ++i;
                    continue;
                }
                ++i;
                break;
            } else {
                span.Value += text[i];
            }
        }
    } else {
        while (i < n && (semicolons ? text[i] != ';' : !IsSpace(text[i]))) span.Value += text[i++];
        // Trailing spaces are dropped from Value only; End still covers them, so a mask also
        // swallows them.
        if (semicolons)
            while (!span.Value.empty() && IsSpace(span.Value.back())) span.Value.pop_back();
    }
    span.End = i;
    return span;
}

// Finds the password values of a connection string: key=value pairs
// separated by white space (postgresql, mysql, firebird, sqlite3) or by
// semicolons (odbc and anything else), and user:password@ in addresses.
TParsed Parse(std::string_view text)
{
    TParsed parsed;
    std::size_t start = 0;
    if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
        // The backend is the text before the first "://", e.g. "postgresql"; without one it stays
        // empty, parsing starts at 0, and semicolons apply.
        parsed.Backend = LowerCase(text.substr(0, scheme));
        start = scheme + 3;
    }
    static const char* const spaced[] = {"postgresql", "mysql", "firebird", "sqlite3", "oracle", "db2"};
    parsed.Semicolons = true;
    for (const char* name : spaced)
        if (parsed.Backend == name) parsed.Semicolons = false;

    // user:password@host after any "://".
    for (auto at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 3)) {
        const std::size_t from = at + 3;
        const std::size_t end = text.find_first_of("/ \t\r\n;?#", from);
        const std::string_view authority = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        // The last '@' and the first ':' bound the password, so "u:p@ss@h" gives "p@ss"; a colon
        // only after the '@' is a port, not a password.
        const auto sign = authority.rfind('@');
        if (sign == std::string_view::npos) continue;
        const auto colon = authority.find(':');
        if (colon == std::string_view::npos || colon > sign) continue;
        parsed.Passwords.push_back({from + colon + 1, from + sign, std::string(authority.substr(colon + 1, sign - colon - 1))});
    }

    const std::size_t n = text.size();
    std::size_t i = start;
    while (i < n) {
        while (i < n && (IsSpace(text[i]) || text[i] == ';')) ++i;
        const std::size_t keyStart = i;
        if (parsed.Semicolons) {
            while (i < n && text[i] != '=' && text[i] != ';') ++i;
        } else {
            while (i < n && text[i] != '=' && !IsSpace(text[i])) ++i;
            std::size_t j = i;
            while (j < n && IsSpace(text[j])) ++j;
            // In whitespace mode "key = value" is still one pair, not a key "key" with no value.
            if (j < n && text[j] == '=') i = j;  // "key = value"
        }
        // A word without '=' is skipped; i has already moved past it, so the loop always advances.
        if (i >= n || text[i] != '=') continue;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        ++i;
        while (i < n && IsSpace(text[i])) ++i;
        TSpan value = ReadValue(text, i, parsed.Semicolons);
        i = value.End;
        // An empty plain value is not recorded, but an empty quoted '' is, since its span holds
        // the quotes.
        if (IsPasswordKey(key) && value.End > value.Begin) parsed.Passwords.push_back(std::move(value));
    }
    return parsed;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains what is never
    // replaced again.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) text.replace(at, what.size(), with);
}

std::string CellText(const soci::row& row, std::size_t i)
{
    // NULL and an empty string both come out as "".
    if (row.get_indicator(i) == soci::i_null) return {};
    switch (row.get_properties(i).get_data_type()) {
    case soci::dt_string:
    case soci::dt_xml:
        return row.get<std::string>(i);
    case soci::dt_integer:
        return std::to_string(row.get<int>(i));
    case soci::dt_long_long:
        return std::to_string(row.get<long long>(i));
    case soci::dt_unsigned_long_long:
        return std::to_string(row.get<unsigned long long>(i));
    case soci::dt_double: {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, row.get<double>(i));
        return std::string(buffer, result.ptr);
    }
    case soci::dt_date: {
        const std::tm value = row.get<std::tm>(i);
        char buffer[32];
        const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &value);
        return std::string(buffer, length);
    }
    default:
        return {};  // blobs have no text
    }
}
}  // namespace

std::string qbMaskConnectionString(std::string_view connectionString)
{
    TParsed parsed = Parse(connectionString);
    // Replacing from the last span to the first keeps the offsets of earlier spans valid.
    std::sort(parsed.Passwords.begin(), parsed.Passwords.end(), [](const TSpan& a, const TSpan& b) { return a.Begin > b.Begin; });
    std::string masked(connectionString);
    for (const auto& span : parsed.Passwords) masked.replace(span.Begin, span.End - span.Begin, "***");
    return masked;
}

std::string qbWithPassword(std::string_view connectionString, std::string_view password)
{
    const TParsed parsed = Parse(connectionString);
    std::string result(connectionString);
    // Unchanged when no password is given, the string already names one, or the backend is
    // sqlite3.
    if (password.empty() || !parsed.Passwords.empty() || parsed.Backend == "sqlite3") return result;
    if (parsed.Semicolons) {
        std::string braced;
        // Doubling '}' matches ReadValue, so Parse reads the password back: a}b becomes
        // PWD={a}}b}.
        for (char c : password) braced += c == '}' ? std::string("}}") : std::string(1, c);
        // A ';' goes in unless the string is empty, already ends with one, or ends at its scheme.
        if (!result.empty() && !result.ends_with(';') && !result.ends_with("://")) result += ';';
        return result + "PWD={" + braced + "}";
    }
    std::string quoted;
    for (char c : password) {
        // Backslash and quote are escaped as ReadValue reads them: it'b becomes password='it\'b'.
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    return result + " password='" + quoted + "'";
}

TADOConnection::TADOConnection(TComponent* AOwner) : TComponent(AOwner) {}

TADOConnection::~TADOConnection()
{
    Close();
}

namespace {
// A SOCI failure as ours, without any password the connection knows of.
[[noreturn]] void Rethrow(const std::string& connectionString, const std::string& password, const std::exception& error)
{
    std::string text = error.what();
    // Both the passwords parsed from the joined string and the separate password are scrubbed, so
    // neither appears in the message.
    for (const auto& span : Parse(qbWithPassword(connectionString, password)).Passwords) ReplaceAll(text, span.Value, "***");
    ReplaceAll(text, password, "***");
    throw EDatabaseError(text);
}
}  // namespace

void TADOConnection::SetConnectionString(const std::string& value)
{
    // The string can only change while closed, since an open session was built from the old one.
    if (Connected()) throw EDatabaseError("the connection string cannot change while the connection is open");
    FConnectionString = value;
}

void TADOConnection::Open()
{
    // Opening an open connection does nothing.
    if (Connected()) return;
    if (FConnectionString.empty()) throw EDatabaseError("no connection string");
    try {
        // The password is joined only into the string handed to SOCI; FConnectionString keeps none
        // added.
        FSession = new soci::session(qbWithPassword(FConnectionString, FPassword));
    } catch (const std::exception& e) {
        Rethrow(FConnectionString, FPassword, e);
    }
}

void TADOConnection::Close()
{
    delete FSession;
    FSession = nullptr;
}

soci::session& TADOConnection::Session()
{
    if (!FSession) throw EDatabaseError("the connection is closed");
    return *FSession;
}

std::string TADOConnection::Backend() const
{
    return FSession ? FSession->get_backend_name() : std::string();
}

long long TADOConnection::Execute(const std::string& sql, const std::vector<std::string>& params)
{
    soci::session& session = Session();
    try {
        // Parameters bind by position, the n-th value to the n-th placeholder, all as strings.
        soci::details::prepare_temp_type prepared = (session.prepare << sql);
        for (const auto& param : params) prepared, soci::use(param);
        soci::statement statement(prepared);
        statement.execute(true);
        // For Execute this is the count of rows the statement changed, 0 when none matched.
        return statement.get_affected_rows();
    } catch (const soci::soci_error& e) {
        Rethrow(FConnectionString, FPassword, e);
    }
}

TDbRows TADOConnection::Query(const std::string& sql, const std::vector<std::string>& params)
{
    soci::session& session = Session();
    TDbRows result;
    try {
        soci::details::prepare_temp_type prepared = (session.prepare << sql);
        for (const auto& param : params) prepared, soci::use(param);
        // A row describes the columns even when the query finds nothing.
        soci::row row;
        prepared, soci::into(row);
        soci::statement statement(prepared);
        bool found = statement.execute(true);
        // Column names are read after execute, once the row has been described.
        for (std::size_t i = 0; i < row.size(); ++i) result.Columns.push_back(row.get_properties(i).get_name());
        // The first row comes from execute, each further one from fetch until it reports none.
        for (; found; found = statement.fetch()) {
            auto& cells = result.Rows.emplace_back();
            for (std::size_t i = 0; i < row.size(); ++i) cells.push_back(CellText(row, i));
        }
    } catch (const soci::soci_error& e) {
        Rethrow(FConnectionString, FPassword, e);
    }
    return result;
}

int TADOConnection::QueryIntoGrid(TStringGrid* grid, const std::string& sql, const std::vector<std::string>& params)
{
    if (!grid) throw std::invalid_argument("QueryIntoGrid: no grid");
    const TDbRows rows = Query(sql, params);
    const int found = static_cast<int>(rows.Rows.size());
    // At least one column and one body row, so an empty result still shows a header and one blank
    // row.
    const int columns = std::max<int>(1, static_cast<int>(rows.Columns.size()));
    grid->SetColCount(columns);
    grid->SetRowCount(std::max(found, 1) + 1);
    grid->SetFixedRows(1);
    for (int c = 0; c < columns; ++c) {
        const auto column = static_cast<std::size_t>(c);
        grid->SetCells(c, 0, column < rows.Columns.size() ? rows.Columns[column] : std::string());
        for (int r = 0; r < std::max(found, 1); ++r) {
            const auto row = static_cast<std::size_t>(r);
            grid->SetCells(c, r + 1, row < rows.Rows.size() && column < rows.Rows[row].size() ? rows.Rows[row][column] : std::string());
        }
    }
    // The real count, 0 for an empty result despite its blank row.
    return found;
}
