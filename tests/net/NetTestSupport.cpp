/*
 * Sets up and tears down a fixture that runs an HTTP listener on a core thread for network tests.
 * SetUp makes a unique temporary doc folder, runs the executor's loop on its own thread and builds
 * the server on loopback; tests then write files, call StartServer and Fetch. TearDown destroys
 * the server on the core thread before stopping that loop.
 */
#include "NetTestSupport.h"

#include <unistd.h>

#include <fstream>
#include <random>

void TServerFixture::SetUp()
{
    std::random_device rd;
    Base = std::filesystem::temp_directory_path() /
           ("quibo-net-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    DocDir = Base / "doc";
    std::filesystem::create_directories(DocDir);
    CoreThread = std::thread([this] { Core.Run(); });
    // Recorded so that tests can check that handlers ran on the core thread.
    CoreThreadId = OnCore([] { return std::this_thread::get_id(); });
    Server = std::make_unique<THttpServer>(Core, Core.Context());
    Server->Settings.Addr = "127.0.0.1";
    // Port 0 lets the system pick a free port; StartServer reads the real one back.
    Server->Settings.Port = 0;
    Server->Settings.DocDir = DocDir.string();
}

void TServerFixture::TearDown()
{
    // The listener belongs to the core thread, like in the server.
    OnCore([this] { Server.reset(); });
    // OnCore posts and waits, so the server must go while the loop still runs.
    Core.Stop();
    CoreThread.join();
    std::error_code ec;
    std::filesystem::remove_all(Base, ec);
}

void TServerFixture::WriteFile(const std::filesystem::path& rel, const std::string& content)
{
    auto path = DocDir / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void TServerFixture::StartServer()
{
    ASSERT_EQ(OnCore([this] { return Server->Start(); }), 0) << Server->LastError();
    Port = Server->LocalPort();
    ASSERT_NE(Port, 0);
}

std::optional<TResponse> TServerFixture::Fetch(const std::string& target, const std::string& extraHeaders)
{
    TTestClient client(Port);
    if (!client.Connected() || !client.Send(GetRequest(target, extraHeaders)))
        return std::nullopt;
    return client.Read();
}
