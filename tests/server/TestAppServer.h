#pragma once
// The server program with the test app as "demo", and what a test asks it.
#include <gtest/gtest.h>

#include <signal.h>

#include <nlohmann/json.hpp>
#include <memory>
#include <regex>
#include <thread>

#include "ClientMessages.h"
#include "HttpTestClient.h"
#include "ServerProcess.h"

namespace test_app_server {
using nlohmann::json;

const std::string kInit =
    R"({"m":"init","url":"demo.qb","params":"","os":1,"clientwidth":800,"clientheight":600,"bodywidth":800,)"
    R"("bodyheight":0,"innerwidth":800,"innerheight":600,"screenwidth":1920,"screenheight":1080,)"
    R"("availwidth":1920,"availheight":1040,"devicepixelratio":1,"orientation":"0"})";

// A server with the test app as "demo".
class TestAppServer : public ::testing::Test {
protected:
    bool StartWith(const std::string& config, std::vector<std::string> args = {"0"})
    {
        for (const char* plugin : {"vcls/qbtbutton.so", "vcls/qbtpanel.so", "vcls/qbtlabel.so", "vcls/qbtedit.so", "vcls/qbtform.so"})
            FServer->AddPlugin(plugin);
        FServer->AddPlugin("apps/testapp.so", "apps/demo.so");
        FServer->WriteFile("config.json", config);
        return FServer->Start(std::move(args));
    }

    std::optional<TResponse> Get(const std::string& target, const std::string& headers = "", const char* address = "127.0.0.1")
    {
        TTestClient client(FServer->Port(), address);
        if (!client.Send(GetRequest(target, headers))) return std::nullopt;
        return client.Read();
    }
    std::optional<TResponse> Message(const std::string& json, const std::string& headers = "")
    {
        return Get(MessagePath(json), headers);
    }

    std::optional<TResponse> Click(const std::string& handle, const std::string& control)
    {
        return Message(R"({"m":"event","i":)" + handle + R"(,"c":")" + control + R"(","e":"onclick","v":""})");
    }

    // The metrics once they hold line (a whole line, e.g. "quibo_x 1"), read
    // again for up to 5 s; the last ones read.
    std::string AwaitMetric(const std::string& line)
    {
        std::string metrics;
        for (int i = 0; i < 100; ++i) {
            const auto answer = Get("/_quibo/metrics");
            metrics = answer ? answer->Body : "";
            if (metrics.find("\n" + line + "\n") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return metrics;
    }

    json Health()
    {
        const auto response = Get("/_quibo/health");
        if (!response) return json();
        return json::parse(response->Body, nullptr, false);
    }

    // The page of a new session and the number it carries, or "" when init failed.
    std::pair<std::string, std::string> OpenPage(const std::string& headers = "")
    {
        const auto init = Message(kInit, headers);
        if (!init || init->Status != 200) return {};
        const std::string page = ReplyJson(init->Body)["o"];
        std::smatch match;
        if (!std::regex_search(page, match, std::regex("shuntflag:([0-9]+)\r\n"))) return {page, ""};
        return {page, match[1]};
    }

    static std::string Handle(const std::string& page)
    {
        std::smatch match;
        return std::regex_search(page, match, std::regex("clientid:([0-9]+),")) ? std::string(match[1]) : "";
    }

    // SIGTERM, then the health address until it says the server drains
    // (the signal is handled between requests).
    bool TermAndAwaitDrain()
    {
        kill(FServer->Pid(), SIGTERM);
        for (int i = 0; i < 60; ++i) {
            if (Health().value("draining", false)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::unique_ptr<TServerProcess> FServer = std::make_unique<TServerProcess>();
};
}  // namespace test_app_server

using test_app_server::kInit;
using test_app_server::TestAppServer;
