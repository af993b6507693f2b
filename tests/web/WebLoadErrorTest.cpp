// A failed load is told in words; the engine's names and codes go to the log only.
#include "platform/web/WebLoadError.h"

#include <gtest/gtest.h>

namespace {

using Domain = WebEngineLoading::ErrorDomain;

// Builds a failed load as the engine would report it, setting just the fields that the cases vary,
// besides the status.
WebEngineLoading failure(Domain domain, int code, const char* engineText)
{
    WebEngineLoading loading;
    loading.status = WebEngineLoading::Status::Failed;
    loading.errorDomain = domain;
    loading.errorCode = code;
    loading.errorString = QString::fromLatin1(engineText);
    return loading;
}

TEST(WebLoadError, SaysWhatFailedWithoutTheEnginesCode)
{
    // Within the Connection domain the code picks the wording: -102, -106 and -118 each have their
    // own. A code without one falls back on its domain, so -999 still says that the server could
    // not be reached, while -12345 under Internal gets the most general sentence.
    const struct {
        Domain domain;
        int code;
        const char* engineText;
        const char* told;
    } cases[] = {
        {Domain::Dns, -105, "net::ERR_NAME_NOT_RESOLVED", "No server with that name could be found."},
        {Domain::Connection, -102, "net::ERR_CONNECTION_REFUSED", "The server refused the connection."},
        {Domain::Connection, -106, "net::ERR_INTERNET_DISCONNECTED", "The network appears to be offline."},
        {Domain::Connection, -118, "net::ERR_CONNECTION_TIMED_OUT", "The server did not answer in time."},
        {Domain::Certificate, -202, "net::ERR_CERT_AUTHORITY_INVALID",
         "The server's identity could not be checked, so the page was not opened."},
        {Domain::HttpStatus, 404, "<h1>Not Found</h1>", "The server has no page at this address."},
        {Domain::HttpStatus, 503, "Service Unavailable", "The server had a problem and could not show the page."},
        {Domain::Internal, -6, "net::ERR_FILE_NOT_FOUND", "The file does not exist."},
        {Domain::Connection, -999, "net::ERR_SOMETHING_NEW", "The server could not be reached."},
        {Domain::Internal, -12345, "net::ERR_SOMETHING_ELSE", "The page could not be loaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engineText);
        const WebEngineLoading loading = failure(c.domain, c.code, c.engineText);
        const QString told = WebLoadError::describe(loading);
        EXPECT_EQ(told, QString::fromLatin1(c.told));
        // For the first case neither "ERR_" nor "-105" may appear. The number is checked
        // separately because the HTTP cases have no "ERR_" in their text: a message showing 404
        // would pass the first check alone.
        EXPECT_FALSE(told.contains(QLatin1String("ERR_")) || told.contains(QString::number(c.code)));
        // The log keeps what the engine said.
        EXPECT_TRUE(WebLoadError::forLog(loading).contains(QString::fromLatin1(c.engineText)));
        // The log must carry the number as well, since the engine's text does not contain it.
        EXPECT_TRUE(WebLoadError::forLog(loading).contains(QString::number(c.code)));
    }
}

} // namespace
