#pragma once
// A stand-in for quibo-monitor on a Unix socket: one that answers every
// message with its receipt, one that accepts and then never reads nor
// answers, or one that is stopped (listens but never accepts).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TFakeMonitor {
public:
    enum class TMode { Answers, NeverAnswers, Stopped };

    TFakeMonitor(const std::filesystem::path& socketPath, TMode mode) : FPath(socketPath), FMode(mode)
    {
        if (pipe(FStop) != 0) return;
        FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, FPath.c_str(), sizeof address.sun_path - 1);
        FListening = bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(FListener, mode == TMode::Stopped ? 0 : 16) == 0;
        if (FListening && mode != TMode::Stopped) FThread = std::thread([this] { Run(); });
    }
    ~TFakeMonitor()
    {
        if (FStop[1] >= 0) close(FStop[1]);
        if (FThread.joinable()) FThread.join();
        for (int fd : FHeld) close(fd);
        if (FListener >= 0) close(FListener);
        if (FStop[0] >= 0) close(FStop[0]);
        unlink(FPath.c_str());
    }
    TFakeMonitor(const TFakeMonitor&) = delete;
    TFakeMonitor& operator=(const TFakeMonitor&) = delete;

    bool Listening() const { return FListening; }

    // The whole messages received so far, after waiting up to 10 s for at
    // least `count` of them.
    std::vector<std::string> Messages(std::size_t count = 0)
    {
        std::unique_lock lock(FLock);
        FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FMessages.size() >= count; });
        return FMessages;
    }
    std::size_t Connections()
    {
        std::lock_guard lock(FLock);
        return FConnections;
    }

private:
    // Waits for fd to be readable; false once the monitor is being stopped.
    bool Readable(int fd) const
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {FStop[0], POLLIN, 0}};
        return poll(fds, 2, 10000) > 0 && !fds[1].revents && fds[0].revents;
    }
    bool ReadFully(int fd, std::string& into, std::size_t size) const
    {
        while (into.size() < size) {
            if (!Readable(fd)) return false;
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, size - into.size()), 0);
            if (n <= 0) return false;
            into.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void Run()
    {
        while (Readable(FListener)) {
            const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            {
                std::lock_guard lock(FLock);
                ++FConnections;
            }
            if (FMode == TMode::NeverAnswers) {
                FHeld.push_back(client);
                continue;
            }
            std::string message;
            if (ReadFully(client, message, 12)) {
                std::uint32_t count = 0;
                for (int i = 3; i >= 0; --i) count = (count << 8) | static_cast<unsigned char>(message[8 + i]);
                if (ReadFully(client, message, 12 + std::size_t{count})) {
                    (void)!send(client, "\x01", 1, MSG_NOSIGNAL);
                    std::lock_guard lock(FLock);
                    FMessages.push_back(message);
                    FChanged.notify_all();
                }
            }
            close(client);
        }
    }

    std::filesystem::path FPath;
    TMode FMode;
    int FStop[2] = {-1, -1};
    int FListener = -1;
    bool FListening = false;
    std::vector<int> FHeld;  // monitor thread only
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FMessages;
    std::size_t FConnections = 0;
    std::thread FThread;
};

// The text of a message whose text is ASCII: every other byte of its UTF-16.
inline std::string FakeMonitorText(const std::string& message)
{
    std::string text;
    for (std::size_t i = 12; i + 1 < message.size(); i += 2) text += message[i];
    return text;
}
