// Session socket addresses, and the host the coverage check asks about.
#include "session/SocketUrl.h"
#include "session/Coverage.h"

#include <gtest/gtest.h>

namespace {

// One row of the parse table. Where the host is null the port is a filler 0, and the test never
// compares it.
struct Address {
    const char* url;
    const char* host; // null: not an address
    int port;
};

// A missing port reads as 443, for names and bracketed addresses alike. Brackets are taken off the
// host but an IPv6 host must have them: in "::1:8780" nothing tells the port from a last group.
// Ports run from 1 to 65535, so 0 and 65536 are the nearest refused values. Signs, trailing spaces
// and paths refuse the whole address instead of being cut off.
const Address kAddresses[] = {
    {"socket://127.0.0.1:8780", "127.0.0.1", 8780},
    {"socket://relay.example.com:443", "relay.example.com", 443},
    {"socket://relay-2.example_x:1", "relay-2.example_x", 1},
    {"socket://relay.example.com", "relay.example.com", 443},
    {"socket://[::1]:8780", "::1", 8780},
    {"socket://[fe80::1:2]", "fe80::1:2", 443},
    {"tls+socket://h:65535", "h", 65535},
    {"socket://::1:8780", nullptr, 0},
    {"socket://[::1", nullptr, 0},
    {"socket://[::1]x", nullptr, 0},
    {"socket://[]:80", nullptr, 0},
    {"socket://[1.2.3.4]:80", nullptr, 0},
    {"socket://host:", nullptr, 0},
    {"socket://host:0", nullptr, 0},
    {"socket://host:65536", nullptr, 0},
    {"socket://host:+80", nullptr, 0},
    {"socket://host:80/", nullptr, 0},
    {"socket://host:80 ", nullptr, 0},
    {"socket://us\xc3\xa9r:80", nullptr, 0},
    {"socket://user@host:80", nullptr, 0},
    {"socket://", nullptr, 0},
    {"socket:/host:80", nullptr, 0},
    {"1socket://host:80", nullptr, 0},
    {"://host:80", nullptr, 0},
    {"host:80", nullptr, 0},
    {"", nullptr, 0},
};

} // namespace

TEST(SocketUrlTest, ParsesSchemeHostAndPortStrictly)
{
    for (const Address& a : kAddresses) {
        // Decoded as UTF-8, so the two escaped bytes in one of the rows reach the parser as a
        // single non-ASCII letter.
        const auto parsed = SocketUrl::parse(QString::fromUtf8(a.url));
        if (a.host == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << a.url;
            continue;
        }
        // Ends the whole test at the first good address that is refused, since the lines below
        // read the parsed value.
        ASSERT_TRUE(parsed.has_value()) << a.url;
        EXPECT_EQ(parsed->host(), QString::fromUtf8(a.host)) << a.url;
        EXPECT_EQ(parsed->port(), a.port) << a.url;
    }
}

TEST(SocketUrlTest, FormatsWhatItParses)
{
    EXPECT_EQ(SocketUrl::format(QStringLiteral("10.0.0.2"), 8780), QStringLiteral("socket://10.0.0.2:8780"));
    EXPECT_EQ(SocketUrl::format(QStringLiteral("::1"), 8780), QStringLiteral("socket://[::1]:8780"));
    // A host with colons gains brackets in format and loses them in parse, so it must come back
    // exactly as it went in.
    const auto back = SocketUrl::parse(SocketUrl::format(QStringLiteral("fe80::2"), 9));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->host(), QStringLiteral("fe80::2"));
    EXPECT_EQ(back->port(), 9);
}

TEST(SocketUrlTest, CoverageAsksForTheHostOfAnyAddressForm)
{
    // A bare "::1" must not be cut at a colon as if a port followed, and a bracket left open gives
    // an empty host.
    const std::pair<const char*, const char*> cases[] = {
        {"http://relay.example.com:8780/path", "relay.example.com"},
        {"socket://127.0.0.1:8780", "127.0.0.1"},
        {"relay.example.com", "relay.example.com"},
        {"socket://[::1]:8780", "::1"},
        {"http://[fe80::1]/c2", "fe80::1"},
        {"::1", "::1"}, // a socket's host as it connects
        {"socket://[::1", ""},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(Coverage::hostNameFromUrl(QString::fromUtf8(url)), QString::fromUtf8(host)) << url;
}
