/*
 * Turns failures of several types into one standard alert. The overloads for exceptions, service
 * errors and plain descriptions each extract a text and hand it to showStandardError, which maps
 * two known codes to readable sentences through formattedMessage and passes on other texts
 * unchanged. The alert itself is built in the overload that takes a title and a message, where the
 * info alerts end up too.
 */
#include "shell/Alerts.h"

#include "foundation/Util.h"
#include "platform/core/Exception.h"
#include "platform/ui/AlertView.h"
#include "session/OutOfCoverageException.h"

namespace {

const QString kOutOfCoverage = QStringLiteral("out.of.coverage");
const QString kNotLoggedIn = QStringLiteral("not.logged.in");

} // namespace

void Alerts::showStandardError(const QString& message)
{
    showError(Util::localizedString(QStringLiteral("error.unable.complete.request"),
                                    QStringLiteral("Unable to complete request")),
              formattedMessage(message));
}

// Lack of coverage is passed on as its code, not the exception's reason, so that formattedMessage
// can swap in the localized sentence.
void Alerts::showError(const PelluneException& exception)
{
    // Known by its name too: a copy made as the base class keeps it.
    const bool outOfCoverage = dynamic_cast<const OutOfCoverageException*>(&exception) != nullptr ||
                               exception.name() == QLatin1String(OutOfCoverageException::kName);
    showStandardError(outOfCoverage ? kOutOfCoverage : exception.reason());
}

// Looks at the dynamic type first, so a PelluneException caught as std::exception still gets its
// reason or the coverage text instead of what().
void Alerts::showError(const std::exception& exception)
{
    if (const auto* known = dynamic_cast<const PelluneException*>(&exception)) {
        showError(*known);
        return;
    }
    showStandardError(QString::fromLocal8Bit(exception.what()));
}

void Alerts::showError(const ZWError& error)
{
    showStandardError(error.message());
}

void Alerts::showError(const ZWError::PlatformError& error)
{
    showStandardError(error.description);
}

// Rethrows the stored exception to recover its type, then picks the matching overload. An empty
// pointer shows no alert.
void Alerts::showError(const std::exception_ptr& failure)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const ZWError& error) {
        showError(error);
    } catch (const ZWError::PlatformError& error) {
        showError(error);
    } catch (const std::exception& exception) {
        showError(exception);
    } catch (...) {
        showStandardError(QStringLiteral("unknown failure"));
    }
}

void Alerts::showError(const QString& description)
{
    showStandardError(description);
}

// Only an exact match is replaced: "not.logged.in" becomes the long sentence, while "Not logged
// in" comes back as it is.
QString Alerts::formattedMessage(const QString& message)
{
    if (message == kOutOfCoverage)
        return Util::localizedString(
            QStringLiteral("error.out.of.coverage"),
            QStringLiteral("Network coverage not available, please try the request later..."));
    if (message == kNotLoggedIn)
        return Util::localizedString(QStringLiteral("error.not.logged.in.long"),
                                     QStringLiteral("Not logged in.  Please try logging in first..."));
    return message;
}

void Alerts::showError(const QString& title, const QString& message)
{
    auto alert = std::make_shared<AlertView>(title, message, nullptr, QStringLiteral("OK"));
    alert->show();
}

void Alerts::showInfo(const QString& title, const QString& message)
{
    showError(title, message);
}

void Alerts::comingSoon()
{
    showInfo(Util::localizedString(QStringLiteral("label.coming.soon"), QStringLiteral("Coming Soon")),
             Util::localizedString(QStringLiteral("label.under.construction"),
                                   QStringLiteral("Under Construction...")));
}
