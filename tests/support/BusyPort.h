/*
 * Binds a TCP socket to a kernel-chosen port on all IPv4 addresses and listens, so the port stays
 * taken until the object is destroyed.
 */
#pragma once
// A port that something else holds for the test's duration.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

class TBusyPort {
public:
    TBusyPort()
    {
        FFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(FFd, 1);
        socklen_t size = sizeof address;
        // Binding port 0 leaves the choice to the kernel; getsockname reads back the chosen port,
        // which ntohs turns into host byte order.
        getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &size);
        FPort = ntohs(address.sin_port);
    }
    ~TBusyPort() { close(FFd); }
    TBusyPort(const TBusyPort&) = delete;
    TBusyPort& operator=(const TBusyPort&) = delete;

    std::uint16_t Port() const { return FPort; }

private:
    int FFd = -1;
    std::uint16_t FPort = 0;
};
