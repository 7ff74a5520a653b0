#pragma once
// A fixture that runs a listener with an Asio executor as its core thread.
#include "loop/AsioExecutor.h"
#include "net/HttpServer.h"
#include "HttpTestClient.h"

#include <gtest/gtest.h>

#include <boost/beast/http/fields.hpp>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs f on the core thread and waits for it.
    template <class F>
    auto OnCore(F f) -> decltype(f())
    {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        Core.Post([&task] { task(); });
        return result.get();
    }

    void WriteFile(const std::filesystem::path& rel, const std::string& content);
    // Starts on 127.0.0.1 with a free port; fails the test if it cannot.
    void StartServer();
    std::optional<TResponse> Fetch(const std::string& target, const std::string& extraHeaders = "");

    std::filesystem::path Base;    // temporary folder, removed afterwards
    std::filesystem::path DocDir;  // Base / "doc"
    TAsioExecutor Core;
    std::thread CoreThread;
    std::thread::id CoreThreadId;
    std::unique_ptr<THttpServer> Server;
    std::uint16_t Port = 0;
};

// Counts calls and keeps values written by handlers on the core thread for
// the test thread to read.
template <class T>
class TRecorder {
public:
    void Add(T value)
    {
        std::lock_guard lock(FMutex);
        FValues.push_back(std::move(value));
        FChanged.notify_all();
    }
    std::vector<T> Values() const
    {
        std::lock_guard lock(FMutex);
        return FValues;
    }
    std::size_t Count() const
    {
        std::lock_guard lock(FMutex);
        return FValues.size();
    }
    bool WaitForCount(std::size_t n)
    {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(TTestClient::kTimeoutSec),
                                 [&] { return FValues.size() >= n; });
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<T> FValues;
};
