/*
 * Checks that failures of different kinds end up as one ZWError with a type and a message. An
 * existing ZWError passes through unchanged, a platform error keeps its domain and code beside the
 * text, and other exceptions are reduced to a class name and a reason. The same conversion is
 * tried with the value itself and with a std::exception_ptr, the form a caught failure has when it
 * is handed on. The remaining tests cover the texts the exceptions build, the way an error is
 * written to the log, and a small name and value event.
 */
#include "SessionTestSupport.h"

#include "foundation/CryptoException.h"
#include "session/InfoUpdatedEvent.h"
#include "session/NetworkException.h"
#include "session/OutOfCoverageException.h"
#include "session/UnexpectedResponseCodeException.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"

#include <stdexcept>

using namespace stest;

TEST(ZWErrorTest, ErrorWithExceptionKeepsAnErrorAsTheSameObject)
{
    const auto error = ZWError::errorWithType(QStringLiteral("login.error"), QStringLiteral("bad password"));
    // Shared pointers compare by address, so this demands the very same object and not an equal
    // copy.
    EXPECT_EQ(ZWError::errorWithException(error), error);
    // make_exception_ptr copies the shared pointer, not the error behind it, so identity must hold
    // on this way too.
    EXPECT_EQ(ZWError::errorWithException(std::make_exception_ptr(error)), error);
    EXPECT_EQ(error->type(), QLatin1String("login.error"));
    EXPECT_EQ(error->message(), QLatin1String("bad password"));
    EXPECT_FALSE(error->nsError().has_value());
}

TEST(ZWErrorTest, PlatformErrorBecomesNSError)
{
    const ZWError::PlatformError platform{QStringLiteral("NSURLErrorDomain"), -1001,
                                          QStringLiteral("The request timed out.")};
    // The three ways in must agree: the direct factory, the value given to errorWithException, and
    // the value inside an exception_ptr.
    for (const auto& error : {ZWError::errorWithNSError(platform), ZWError::errorWithException(platform),
                              ZWError::errorWithException(std::make_exception_ptr(platform))}) {
        // The type is the fixed word NSError; the domain and code are found only in nsError().
        EXPECT_EQ(error->type(), QLatin1String("NSError"));
        EXPECT_EQ(error->message(), QLatin1String("The request timed out."));
        ASSERT_TRUE(error->nsError().has_value());
        EXPECT_EQ(error->nsError()->domain, QLatin1String("NSURLErrorDomain"));
        EXPECT_EQ(error->nsError()->code, -1001);
    }
}

TEST(ZWErrorTest, ExceptionsBecomeTheirClassNameAndReason)
{
    struct Case {
        std::exception_ptr failure;
        const char* type;
        const char* message;
    };
    // The last two rows leave the project's own exceptions: a standard exception gives its
    // qualified class name and what() text, and a thrown int, which has neither, gets a fixed type
    // and message.
    const Case cases[] = {
        {std::make_exception_ptr(XmlParsingException(QStringLiteral("Unexpected Node"))),
         "XmlParsingException", "Unexpected Node"},
        {std::make_exception_ptr(NetworkException::exceptionTimedout()), "NetworkException", "timed.out"},
        {std::make_exception_ptr(NetworkException::exceptionWithReason(QStringLiteral("not.logged.in"))),
         "NetworkException", "not.logged.in"},
        {std::make_exception_ptr(UnexpectedResponseCodeException::exceptionWithResponseCode(503)),
         "UnexpectedResponseCodeException", "Invalid Response Code: 503"},
        {std::make_exception_ptr(OutOfCoverageException::exception()), "OutOfCoverageException",
         "out of coverage"},
        {std::make_exception_ptr(CryptoException(QStringLiteral("Unable to decrypt"))), "CryptoException",
         "Unable to decrypt"},
        {std::make_exception_ptr(std::invalid_argument("invalid contact event type: x")),
         "std::invalid_argument", "invalid contact event type: x"},
        {std::make_exception_ptr(42), "UnknownException", "unknown failure"},
    };
    for (const Case& c : cases) {
        const auto error = ZWError::errorWithException(c.failure);
        EXPECT_EQ(error->type(), QLatin1String(c.type));
        EXPECT_EQ(error->message(), QLatin1String(c.message));
    }
    // Given as the object itself, without an exception_ptr, the exception must still be named by
    // its own class.
    EXPECT_EQ(ZWError::errorWithException(XmlParsingException(QStringLiteral("r")))->type(),
              QLatin1String("XmlParsingException"));
}

TEST(ZWErrorTest, ExceptionsCarryTheirNamesAndCodes)
{
    const UnexpectedResponseCodeException e(503);
    EXPECT_EQ(e.name(), QLatin1String("UnexpectedResponseCodeException"));
    EXPECT_EQ(e.reason(), QLatin1String("Invalid Response Code: 503"));
    EXPECT_EQ(e.responseCode(), 503);
    // A negative code is put into the text as it is, with its sign.
    EXPECT_EQ(UnexpectedResponseCodeException(-1).reason(), QLatin1String("Invalid Response Code: -1"));
    // The description joins name and reason with a colon and a space.
    EXPECT_EQ(OutOfCoverageException().description(),
              QLatin1String("OutOfCoverageException: out of coverage"));
    EXPECT_EQ(XmlParsingException::exceptionWithReason(QStringLiteral("x")).name(),
              QLatin1String("XmlParsingException"));
}

TEST(ZWErrorTest, LogTakesTheErrorValue)
{
    freshLog();
    const auto error =
        ZWError::errorWithType(QStringLiteral("DisconnectedException"), QStringLiteral("kicked"));
    Log::error(QStringLiteral("account dropped"), error.get());
    // Both log calls receive the same address; this one goes through a reference, as code would
    // that holds only the value.
    const ZWError& value = *error;
    Log::error(QStringLiteral("again"), &value);
    // The error goes on a line of its own below the message, its type first and its message
    // second.
    EXPECT_TRUE(
        logText().contains(QLatin1String("account dropped\nError:DisconnectedException, Msg:kicked")));
    EXPECT_TRUE(logText().contains(QLatin1String("again\nError:DisconnectedException, Msg:kicked")));
    // Reached even when a check above fails, because EXPECT, unlike ASSERT, does not leave the
    // test.
    Log::shutdown();
}

TEST(InfoUpdatedEventTest, KeepsNameAndValue)
{
    // The value stays text: a number such as 7200 is not converted here.
    const InfoUpdatedEvent event(QStringLiteral("timeout"), QStringLiteral("7200"));
    EXPECT_EQ(event.name(), QLatin1String("timeout"));
    EXPECT_EQ(event.value(), QLatin1String("7200"));
}
