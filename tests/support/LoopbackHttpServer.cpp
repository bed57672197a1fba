/*
 * Runs a thread that accepts loopback connections one at a time and reads each request until its
 * head and declared body have arrived. It records them under the lock, then either sends the
 * scripted reply or, in silent mode, holds the socket open unanswered. Tests read the record from
 * their own threads through requests and waitForRequests.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <sys/socket.h>

namespace krevo::test
{
LoopbackHttpServer::LoopbackHttpServer (std::string replyBytes)
    : LoopbackHttpServer (std::move (replyBytes), true)
{
}

LoopbackHttpServer::LoopbackHttpServer (std::string replyBytes, bool answer)
    : juce::Thread ("LoopbackHttpServer"),
      reply (std::move (replyBytes)),
      answers (answer)
{
    // Port 0 lets the system pick a free port; the listener is ready before the thread starts, so
    // baseAddress works at once.
    listener.createListener (0, "127.0.0.1");
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopThread (5000);
}

std::unique_ptr<LoopbackHttpServer> LoopbackHttpServer::silent()
{
    return std::unique_ptr<LoopbackHttpServer> (new LoopbackHttpServer ({}, false));
}

std::string LoopbackHttpServer::response (int status, const std::string& body, const std::string& extraHeaders)
{
    // Statuses other than 200, 302 and 404 get the reason Status, so response (500, "x") begins
    // "HTTP/1.1 500 Status".
    const auto reason = status == 200 ? "OK" : status == 302 ? "Found" : status == 404 ? "Not Found" : "Status";
    // extraHeaders is pasted as is before Content-Length, so each of its lines must end in CRLF.
    return "HTTP/1.1 " + std::to_string (status) + " " + reason + "\r\n" + extraHeaders
         + "Content-Length: " + std::to_string (body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

juce::String LoopbackHttpServer::baseAddress() const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/";
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    const juce::ScopedLock sl (lock);
    return received;
}

bool LoopbackHttpServer::waitForRequests (size_t count, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (requests().size() < count)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

void LoopbackHttpServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client == nullptr)
            continue;

        serve (*client);

        // A silent server keeps the socket alive so the connection stays open unanswered;
        // otherwise the socket is destroyed at the end of the iteration, closing it after the
        // reply.
        if (! answers)
            openClients.push_back (std::move (client));
    }
}

void LoopbackHttpServer::serve (juce::StreamingSocket& client)
{
    std::string data;
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    const auto deadline =
        juce::Time::getMillisecondCounter() + 60000; // a slow client on a loaded machine is still heard out

    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
    {
        // Stops once the head, the four-byte blank line and the body are in: headEnd 100 and
        // Content-Length 5 need 109 bytes.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + bodyLength)
            break;

        if (client.waitUntilReady (true, 20) != 1)
            continue;

        char buffer[4096];
        const auto got = client.read (buffer, sizeof (buffer), false);

        if (got <= 0)
            break;

        data.append (buffer, static_cast<size_t> (got));

        // The head is parsed once, on the first read whose data holds the blank line; with no
        // Content-Length the body length stays 0.
        if (headEnd == std::string::npos && (headEnd = data.find ("\r\n\r\n")) != std::string::npos)
        {
            const juce::String head (data.substr (0, headEnd));
            for (const auto& line : juce::StringArray::fromLines (head))
                if (line.startsWithIgnoreCase ("Content-Length:"))
                    bodyLength = static_cast<size_t> (line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue());
        }
    }

    Request request;
    // If the blank line never came, headEnd stays npos, so all data becomes the head and the body
    // stays empty.
    request.head = data.substr (0, std::min (headEnd, data.size()));
    if (headEnd != std::string::npos)
        request.body = data.substr (std::min (headEnd + 4, data.size()));

    {
        const juce::ScopedLock sl (lock);
        received.push_back (request);
    }

    if (answers)
        sendAll (client, reply);
}

bool LoopbackHttpServer::sendAll (juce::StreamingSocket& client, const std::string& bytes)
{
    size_t sent = 0;

    while (sent < bytes.size() && ! threadShouldExit())
    {
        if (client.waitUntilReady (false, 20) != 1)
            continue;

        // MSG_NOSIGNAL: a client that hangs up early must not kill the test with SIGPIPE
        const auto n = ::send (client.getRawSocketHandle(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return false;

        sent += static_cast<size_t> (n);
    }

    return sent == bytes.size();
}
} // namespace krevo::test
