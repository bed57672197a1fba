#pragma once

namespace krevo::test
{
/** For its lifetime, points KREVO_NOTIFICATION_URL at a loopback port that refuses connections (bound, never
    listening) and clears the proxy variables, so nothing a test builds can reach beyond this machine. */
class OfflineNetwork final
{
public:
    OfflineNetwork();
    ~OfflineNetwork();

    OfflineNetwork (const OfflineNetwork&) = delete;
    OfflineNetwork& operator= (const OfflineNetwork&) = delete;

    /** The refusing address, as the variable holds it ("http://127.0.0.1:PORT/"). */
    [[nodiscard]] static const char* address() noexcept;

private:
    int socketHandle = -1;
};
} // namespace krevo::test
