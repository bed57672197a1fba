#include "tests/support/OfflineNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace krevo::test
{
namespace
{
char refusingAddress[64] = "http://127.0.0.1:1/";
} // namespace

OfflineNetwork::OfflineNetwork()
{
    // a bound socket that never listens keeps its port taken, and the kernel refuses every connection to it
    socketHandle = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    if (socketHandle >= 0 && ::bind (socketHandle, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
        && ::getsockname (socketHandle, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        std::snprintf (refusingAddress, sizeof (refusingAddress), "http://127.0.0.1:%d/", ntohs (address.sin_port));

    ::setenv ("KREVO_NOTIFICATION_URL", refusingAddress, 1);

    // curl honours these; no_proxy is not enough, as other transports ignore it
    for (const auto* name : { "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY" })
        ::unsetenv (name);
}

OfflineNetwork::~OfflineNetwork()
{
    if (socketHandle >= 0)
        ::close (socketHandle);
}

const char* OfflineNetwork::address() noexcept
{
    return refusingAddress;
}
} // namespace krevo::test
