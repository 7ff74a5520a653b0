#pragma once
// What the load harness and the soak test send: the load app's messages as
// a page puts them into a GET path, one keep-alive connection, and the
// server's CPU time.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace load {
// Puts the plug-ins of vcls and the load app (app) into the server's base
// folder, before it starts.
inline void PutLoadApp(TServerProcess& server, const std::filesystem::path& vcls, const std::filesystem::path& app)
{
    for (const auto& entry : std::filesystem::directory_iterator(vcls))
        std::filesystem::copy_file(entry.path(), server.Base() / "vcls" / entry.path().filename());
    std::filesystem::create_directories(server.Base() / "apps");
    std::filesystem::copy_file(app, server.Base() / "apps/load.so");
}

inline std::string Path(const std::string& json)
{
    std::string path = "/";
    for (char c : json) path += c == '{' ? "%7B" : c == '}' ? "%7D" : c == '"' ? "%22" : std::string(1, c);
    return path;
}

// The init of app's page with these (escaped) parameters, on a desktop screen.
inline std::string InitPath(const std::string& app, const std::string& params)
{
    return Path(R"({"m":"init","url":")" + app + R"(.qb","params":")" + params +
                R"(","os":1,"clientwidth":800,"clientheight":600,"bodywidth":800,"bodyheight":0,"innerwidth":800,)"
                R"("innerheight":600,"screenwidth":1920,"screenheight":1080,"availwidth":1920,"availheight":1040,)"
                R"("devicepixelratio":1,"orientation":"0"})");
}

inline std::string InitPath(const std::string& form)
{
    return InitPath("load", "form%3D" + form);
}

inline std::string ClickPath(const std::string& handle, const std::string& control = "Button1")
{
    return Path(R"({"m":"event","i":)" + handle + R"(,"c":")" + control + R"(","e":"onclick","v":""})");
}

// Text typed into an edit, as its page sends each keystroke; text needs no
// escaping (letters, digits, "-").
inline std::string TypePath(const std::string& handle, const std::string& edit, const std::string& text)
{
    return Path(R"({"m":"event","i":)" + handle + R"(,"c":")" + edit + R"(","e":"onchange","v":")" + text + "\"}");
}

inline std::string HeartPath(const std::string& handle)
{
    return Path(R"({"m":"heart","i":)" + handle + "}");
}

// The form handle a page's answer to init names; "" when there is none.
inline std::string SessionHandle(const std::string& initBody)
{
    static const std::regex handle("clientid%3A([0-9]+)%2C");
    std::smatch match;
    return std::regex_search(initBody, match, handle) ? match[1].str() : std::string();
}

// The page's number (its node × 10000 + a tick), which a proxy routes its
// requests by; "" when there is none.
inline std::string PageNumber(const std::string& initBody)
{
    static const std::regex number("shuntflag%3A([0-9]+)");
    std::smatch match;
    return std::regex_search(initBody, match, number) ? match[1].str() : std::string();
}

// Server CPU seconds (user + system).
inline double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Keeps one connection open, reconnecting before the server's 100-request
// limit and before its 10 s keep-alive idle time runs out.
struct TClient {
    explicit TClient(std::uint16_t port) : Port(port) {}
    TTestClient& Get()
    {
        const auto now = std::chrono::steady_clock::now();
        if (!Connection || ++Used > 99 || now - LastUse > std::chrono::seconds(5)) {
            Connection = std::make_unique<TTestClient>(Port);
            Used = 1;
        }
        LastUse = now;
        return *Connection;
    }
    std::optional<TResponse> Ask(const std::string& target)
    {
        TTestClient& client = Get();
        std::optional<TResponse> response;
        if (client.Send(GetRequest(target))) response = client.Read();
        // A connection that failed or that the server ends is not asked again.
        if (!response || !response->KeepAlive) Connection.reset();
        return response;
    }
    std::uint16_t Port;
    std::unique_ptr<TTestClient> Connection;
    int Used = 0;
    std::chrono::steady_clock::time_point LastUse;
};

inline bool Ok(const std::optional<TResponse>& response)
{
    return response && response->Status == 200;
}
}  // namespace load
