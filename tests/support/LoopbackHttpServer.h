#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace krevo::test
{
/** A tiny HTTP server on 127.0.0.1 (a free port) for tests of downloads: it answers every request with the same
    scripted bytes (or, when silent, accepts and never answers) and records each request's head and body. */
class LoopbackHttpServer final : private juce::Thread
{
public:
    /** reply: the whole answer, status line and headers included (see response). */
    explicit LoopbackHttpServer (std::string reply);
    ~LoopbackHttpServer() override;

    /** Accepts connections and reads their requests but never answers. */
    [[nodiscard]] static std::unique_ptr<LoopbackHttpServer> silent();

    /** A complete answer: "HTTP/1.1 status reason", the extra header lines, Content-Length, then body. */
    [[nodiscard]] static std::string response (int status, const std::string& body,
                                               const std::string& extraHeaders = {});

    /** "http://127.0.0.1:PORT/". */
    [[nodiscard]] juce::String baseAddress() const;

    struct Request
    {
        std::string head;   // request line and headers
        std::string body;
    };

    [[nodiscard]] std::vector<Request> requests() const;

    /** Waits up to timeoutMs until count requests have arrived; true when they have. */
    bool waitForRequests (size_t count, int timeoutMs = 60000) const;

private:
    LoopbackHttpServer (std::string reply, bool answer);
    void run() override;
    void serve (juce::StreamingSocket& client);
    bool sendAll (juce::StreamingSocket& client, const std::string& bytes);

    const std::string reply;
    const bool answers;
    juce::StreamingSocket listener;
    std::vector<std::unique_ptr<juce::StreamingSocket>> openClients;   // silent mode keeps them open
    mutable juce::CriticalSection lock;
    std::vector<Request> received;   // under lock
};
} // namespace krevo::test
