// Whether compressing the core's answers pays, by size: for pages of the
// load app cut to each size, the time to compress (as the listener does)
// and to decompress (as the browser does), against the time the bytes it
// saves take on loopback (measured here through a TCP connection) and on a
// slow link (10 Mbit/s, computed).
//   reply_compression
#include "net/ReplyCompression.h"

#include "Decompress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Median microseconds of runs of f.
double Micros(const std::function<void()>& f, int runs = 101)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

// Microseconds per byte through a loopback TCP connection, sender to reader.
double LoopbackMicrosPerByte()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(sender, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int reader = ::accept(listener, nullptr, nullptr);
    constexpr std::size_t kBytes = 64 << 20, kChunk = 64 << 10;
    std::thread drain([reader] {
        std::vector<char> buffer(kChunk);
        std::size_t got = 0;
        while (got < kBytes) {
            const ssize_t n = ::read(reader, buffer.data(), buffer.size());
            if (n <= 0) break;
            got += std::size_t(n);
        }
    });
    const std::string chunk(kChunk, 'x');
    const auto start = Clock::now();
    for (std::size_t sent = 0; sent < kBytes; sent += kChunk) ::write(sender, chunk.data(), chunk.size());
    drain.join();
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    ::close(sender);
    ::close(reader);
    ::close(listener);
    return micros / double(kBytes);
}

// Page text as the core writes it for the load app: data lines of controls.
std::string Page(std::size_t size)
{
    std::string page;
    for (int i = 0; page.size() < size; ++i)
        page += "C" + std::to_string(i) + "__caption%3A%20%22text%20" + std::to_string(i) +
                "%22%2C%0D%0A%3Cel-input%20id%3D%22C" + std::to_string(i) + "%22%20class%3D%22qbc%22%20v-model%3D%22C" +
                std::to_string(i) + "__txt%22%3E%3C%2Fel-input%3E%0D%0A";
    page.resize(size);
    return page;
}
}  // namespace

int main()
{
    const double loopback = LoopbackMicrosPerByte();
    const double slow = 8.0 / 10.0;  // µs per byte at 10 Mbit/s
    std::printf("loopback: %.4f µs per byte; slow link: %.2f µs per byte\n\n", loopback, slow);
    std::printf("| size | coding | compressed | compress | decompress | net gain on loopback | net gain at 10 Mbit/s |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const std::size_t size : {500, 1000, 1400, 2000, 4000, 16000, 64000, 150000}) {
        const std::string body = Page(size);
        for (const TContentCoding coding : {TContentCoding::Gzip, TContentCoding::Br}) {
            const std::string packed = *qbCompressText(body, coding);
            const double pack = Micros([&] { (void)qbCompressText(body, coding); });
            const double unpack = Micros([&] {
                (void)(coding == TContentCoding::Gzip ? Gunzip(packed, size) : Unbrotli(packed, size));
            });
            const double saved = double(body.size()) - double(packed.size());
            std::printf("| %zu | %s | %zu | %.1f µs | %.1f µs | %.1f µs | %.1f µs |\n", size,
                        std::string(ContentCodingName(coding)).c_str(), packed.size(), pack, unpack,
                        saved * loopback - pack - unpack, saved * slow - pack - unpack);
        }
    }
    return 0;
}
