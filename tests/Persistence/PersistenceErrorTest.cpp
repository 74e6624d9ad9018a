/*
 * Pins the debug text of PersistenceError cases: a qualified type and case name, and for a case
 * with a payload, its labelled string with quotes, newlines and backslashes escaped.
 */
#include "Persistence/PersistenceError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(PersistenceError, DebugDescriptionNamesTypeCaseAndEscapedPayload)
{
    EXPECT_EQ(
        debugDescription(PersistenceError::database(QStringLiteral("unable to open \"Quorin.sqlite\"\nat C:\\x"))),
        QStringLiteral("Persistence.PersistenceError.database(description: "
                       "\"unable to open \\\"Quorin.sqlite\\\"\\nat C:\\\\x\")"));
    EXPECT_EQ(debugDescription(PersistenceError::missingRow()),
              QStringLiteral("Persistence.PersistenceError.missingRow"));
    EXPECT_EQ(debugDescription(PersistenceError::emptyContent()),
              QStringLiteral("Persistence.PersistenceError.emptyContent"));
}

} // namespace
} // namespace quorin
