#pragma once
// The contacts example driven over loopback HTTP as its page would drive
// it, with stand-ins for the standard components (StandInComponent.cpp).
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string_view>
#include <string>

#include <quibo/Page.h>
#include <quibo/TextCoding.h>

#include "HttpTestClient.h"
#include "ServerProcess.h"

inline void AddContactsApp(const TServerProcess& server)
{
    for (const char* plugin : {"vcls/qbtform.so", "vcls/qbtbutton.so", "vcls/qbtedit.so", "vcls/qbtlabel.so", "vcls/qbtstringgrid.so"})
        server.AddPlugin(std::string("db/") + plugin, plugin);
    std::filesystem::create_directories(server.Base() / "apps");
    std::filesystem::copy_file(CONTACTS_APP, server.Base() / "apps" / "contacts.so");
}

// What the page's escape() makes of a value (ASCII here).
inline std::string Escape(const std::string& text)
{
    return PercentEncode(text, [](unsigned char c) {
        return std::isalnum(c) || std::string_view("@*_+-./").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

class TContactsPage {
public:
    explicit TContactsPage(std::uint16_t port) : FPort(port) {}

    // Loads the page; its text, empty when no page came.
    std::string Init()
    {
        const auto reply = Send(R"({"m":"init","url":"contacts.qb","params":"","os":1,"screenwidth":1280,)"
                                R"("screenheight":800,"devicepixelratio":1,"orientation":"0"})");
        if (!reply || (*reply)["m"] != "html") return {};
        const std::string page = (*reply)["o"];
        std::smatch match;
        if (std::regex_search(page, match, std::regex("clientid:([0-9]+),"))) FHandle = match[1];
        return page;
    }
    // The update lines an event answers; empty when it answered none.
    std::string Event(const std::string& control, const std::string& kind, const std::string& value = "")
    {
        const auto reply = Send(nlohmann::json{{"m", "event"}, {"i", std::stoll(FHandle)}, {"c", control}, {"e", kind}, {"v", Escape(value)}}.dump());
        return reply && (*reply)["m"] == "update" ? (*reply)["o"].get<std::string>() : std::string();
    }
    std::string Type(const std::string& edit, const std::string& text) { return Event(edit, "onchange", text); }
    std::string Click(const std::string& button) { return Event(button, "onclick"); }
    // Answers the message box an update opened, with the button's result;
    // the update lines of the answer, empty when no box was open.
    std::string AnswerBox(const std::string& update, int result)
    {
        std::smatch match;
        if (!std::regex_search(update, match, std::regex(R"(this\.message_box_method=("[^"]*");)"))) return {};
        const auto reply = Send(nlohmann::json{{"m", "interaction"}, {"i", std::stoll(FHandle)}, {"s", "messagebox"},
                                               {"t", nlohmann::json::parse(match[1].str()).get<std::string>()},
                                               {"v", std::to_string(result)}}
                                    .dump());
        return reply && (*reply)["m"] == "update" ? (*reply)["o"].get<std::string>() : std::string();
    }
    bool HasSession() const { return !FHandle.empty(); }

    // The status line as an update writes it.
    static std::string Status(const std::string& text) { return "this.Label_Status__caption=" + nlohmann::json(text).dump() + ";"; }

private:
    std::optional<nlohmann::json> Send(const std::string& json)
    {
        // As the browser sends JSON.stringify(message) as a path.
        std::string path = "/";
        for (char c : json) {
            if (c == '{') path += "%7B";
            else if (c == '}') path += "%7D";
            else if (c == '"') path += "%22";
            else path += c;
        }
        TTestClient client(FPort);
        if (!client.Send(GetRequest(path))) return std::nullopt;
        const auto response = client.Read();
        if (!response || response->Status != 200) return std::nullopt;
        std::string body;
        for (std::size_t i = 0; i < response->Body.size(); ++i) {
            if (response->Body[i] == '%' && i + 2 < response->Body.size()) {
                body += static_cast<char>(std::stoi(response->Body.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                body += response->Body[i];
            }
        }
        return nlohmann::json::parse(body);
    }

    std::uint16_t FPort;
    std::string FHandle;
};

// Add, search, edit and delete through the page; `stored` reads the table
// (name, phone) ordered by id, `idOf` a contact's id, straight from the
// database.
template <class Stored, class IdOf>
void ExerciseContacts(TContactsPage& page, Stored stored, IdOf idOf)
{
    using TRows = std::vector<std::vector<std::string>>;
    ASSERT_TRUE(page.HasSession());
    for (const auto& [name, phone] : std::vector<std::pair<std::string, std::string>>{{"Ann Lee", "111"}, {"Bob", "555"}}) {
        page.Click("Button_New");
        page.Type("Edit_Name", name);
        page.Type("Edit_Phone", phone);
        EXPECT_NE(page.Click("Button_Add").find(TContactsPage::Status("Added " + name)), std::string::npos) << name;
    }
    EXPECT_EQ(stored(), (TRows{{"Ann Lee", "111"}, {"Bob", "555"}}));

    // Case does not matter; hostile text is only text. (An update carries
    // only what changed, so no two searches in a row give the same status.)
    for (const auto& [search, status] : std::vector<std::pair<std::string, std::string>>{
             {"LEE", "1 contact"}, {"' OR '1'='1", "0 contacts"}, {"", "2 contacts"}, {"x'; DROP TABLE contacts; --", "0 contacts"},
             {"", "2 contacts"}}) {
        page.Type("Edit_Search", search);
        EXPECT_NE(page.Click("Button_Search").find(TContactsPage::Status(status)), std::string::npos) << search;
    }
    EXPECT_EQ(stored().size(), 2u);

    const std::string bob = idOf("Bob");
    page.Click("Button_New");
    EXPECT_NE(page.Type("Edit_Id", bob).find("this.Edit_Name__txt=\"Bob\";"), std::string::npos);
    page.Type("Edit_Name", "Robert");
    EXPECT_NE(page.Click("Button_Save").find(TContactsPage::Status("Saved Robert")), std::string::npos);
    EXPECT_EQ(stored(), (TRows{{"Ann Lee", "111"}, {"Robert", "555"}}));

    const std::string ann = idOf("Ann Lee");
    page.Type("Edit_Id", ann);
    // Delete asks first: No keeps the contact, Yes deletes it.
    EXPECT_EQ(page.AnswerBox(page.Click("Button_Delete"), mrNo).find("Deleted"), std::string::npos);
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_NE(page.AnswerBox(page.Click("Button_Delete"), mrYes).find(TContactsPage::Status("Deleted contact " + ann)),
              std::string::npos);
    EXPECT_EQ(stored(), (TRows{{"Robert", "555"}}));
}
