#include "Sync/SyncServerAddress.h"

#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorin {
namespace {

using testing::ScopedEnvironment;

const QString notSetUp = QStringLiteral("Sync is not set up. Enter the address of your PostgreSQL server above.");
const QString hasPassword =
    QStringLiteral("The sync server address must not contain the password; Quorin reads it from ~/.pgpass.");
const QString needsVerifyFull = QStringLiteral("A sync server on another computer needs sslmode=verify-full.");
const char systemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

// The value libpq ends up with: the last one given.
std::optional<QByteArray> parameter(const SyncServerCheck &check, const char *keyword)
{
    std::optional<QByteArray> value;
    for (const auto &[key, given] : check.parameters.value())
        if (key == keyword)
            value = given;
    return value;
}

class SyncServerAddressTest : public ::testing::Test {
protected:
    // A home of its own without ~/.postgresql/root.crt, and no libpq
    // environment that could change the outcome.
    QTemporaryDir home;
    ScopedEnvironment homeVariable{"HOME", home.path()};
    ScopedEnvironment host{"PGHOST", QString()};
    ScopedEnvironment hostAddress{"PGHOSTADDR", QString()};
    ScopedEnvironment mode{"PGSSLMODE", QStringLiteral("disable")};
};

TEST_F(SyncServerAddressTest, AddressesAreAcceptedWithTheirModeOrRefusedWithTheirText)
{
    struct Row {
        const char *address;
        const char *mode; // the accepted address's sslmode, or null
        QString refusal;
    };
    const Row rows[] = {
        {"", nullptr, notSetUp},
        {"  \t", nullptr, notSetUp},
        {"postgresql://me@%2Frun%2Fpostgresql/quorin", "prefer", {}},
        {"postgresql:///quorin?host=/run/postgresql&sslmode=disable", "disable", {}},
        {"postgresql://me@localhost/quorin", "prefer", {}},
        {"postgresql://me@LocalHost:5433/quorin?sslmode=require", "require", {}},
        {"postgresql://me@127.0.0.2/quorin", "prefer", {}},
        {"postgresql://me@[::1]/quorin", "prefer", {}},
        {"postgresql://me@sync.example.net/quorin", "verify-full", {}},
        {"postgresql://me@sync.example.net/quorin?sslmode=verify-full", "verify-full", {}},
        {"postgresql://me@sync.example.net/quorin?sslmode=require", nullptr, needsVerifyFull},
        {"postgresql://me@sync.example.net/quorin?sslmode=verify-ca", nullptr, needsVerifyFull},
        {"postgresql://me@192.0.2.7/quorin?sslmode=prefer", nullptr, needsVerifyFull},
        {"postgresql://me@localhost,sync.example.net/quorin?sslmode=disable", nullptr, needsVerifyFull},
        // The host name decides, not the address it is reached at.
        {"postgresql://me@sync.example.net/quorin?hostaddr=127.0.0.1&sslmode=require", nullptr, needsVerifyFull},
        {"postgresql://me@sync.example.net/quorin?hostaddr=127.0.0.1", "verify-full", {}},
        {"postgresql://me@localhost/quorin?hostaddr=192.0.2.7", "prefer", {}},
        {"host=sync.example.net dbname=quorin sslmode=allow", nullptr, needsVerifyFull},
        {"postgresql://me:secret@sync.example.net/quorin", nullptr, hasPassword},
        {"postgresql://me:@localhost/quorin", nullptr, hasPassword},
        {"postgresql://me@localhost/quorin?password=secret", nullptr, hasPassword},
        {"host=localhost password=secret", nullptr, hasPassword},
        {"not an address", nullptr,
         QStringLiteral("The sync server address is not valid: missing \"=\" after \"not\" in connection info "
                        "string")},
        {"postgresql://me@localhost/quorin?frobnicate=1", nullptr,
         QStringLiteral("The sync server address is not valid: invalid URI query parameter: \"frobnicate\"")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.address);
        const SyncServerCheck check = checkSyncServerAddress(QString::fromUtf8(row.address));
        EXPECT_EQ(check.refusal, row.refusal);
        EXPECT_EQ(check.accepted(), row.mode != nullptr);
        if (check.accepted()) {
            EXPECT_EQ(parameter(check, "sslmode"), QByteArray(row.mode));
            EXPECT_EQ(parameter(check, "dbname"), QByteArray(row.address).trimmed());
            EXPECT_EQ(parameter(check, "gssencmode"), "disable");
            EXPECT_EQ(parameter(check, "application_name"), "Quorin");
            EXPECT_EQ(parameter(check, "connect_timeout"), "10");
        }
    }
}

TEST_F(SyncServerAddressTest, WithoutAHostLibpqsDefaultDecides)
{
    {
        const ScopedEnvironment remote("PGHOST", QStringLiteral("sync.example.net"));
        EXPECT_EQ(parameter(checkSyncServerAddress(QStringLiteral("postgresql:///quorin")), "sslmode"), "verify-full");
        EXPECT_EQ(checkSyncServerAddress(QStringLiteral("postgresql:///quorin?sslmode=disable")).refusal,
                  needsVerifyFull);
    }
    const ScopedEnvironment socket("PGHOST", QStringLiteral("/run/postgresql"));
    EXPECT_EQ(parameter(checkSyncServerAddress(QStringLiteral("postgresql:///quorin")), "sslmode"), "prefer");
    // A service file's hosts are not known here: the address counts as remote.
    EXPECT_EQ(checkSyncServerAddress(QStringLiteral("postgresql:///quorin?service=sync&sslmode=disable")).refusal,
              needsVerifyFull);
}

TEST_F(SyncServerAddressTest, VerificationUsesTheGivenTheUsersOrTheSystemsCertificates)
{
    const QString remote = QStringLiteral("postgresql://me@sync.example.net/quorin");
    EXPECT_EQ(parameter(checkSyncServerAddress(remote), "sslrootcert"), systemBundle);
    EXPECT_EQ(
        parameter(checkSyncServerAddress(remote + QStringLiteral("?sslrootcert=/etc/quorin/ca.crt")), "sslrootcert"),
        "/etc/quorin/ca.crt");

    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".postgresql")));
    QFile userRoot(home.filePath(QStringLiteral(".postgresql/root.crt")));
    ASSERT_TRUE(userRoot.open(QIODevice::WriteOnly));
    userRoot.close();
    EXPECT_EQ(parameter(checkSyncServerAddress(remote), "sslrootcert"), QFile::encodeName(userRoot.fileName()));

    // Nothing to verify for a local server that asks for no verification.
    EXPECT_EQ(parameter(checkSyncServerAddress(QStringLiteral("postgresql://me@localhost/quorin")), "sslrootcert"),
              std::nullopt);
}

TEST_F(SyncServerAddressTest, NoRefusalRepeatsAPassword)
{
    for (const char *address : {"postgresql://me:hunter2@[::1/quorin", "postgresql://me@[::1/quorin?password=hunter2",
                                "host=localhost password=hunter2 %", "postgresql://me@h/q?password=hunter%32"}) {
        SCOPED_TRACE(address);
        const SyncServerCheck check = checkSyncServerAddress(QString::fromUtf8(address));
        EXPECT_FALSE(check.accepted());
        EXPECT_FALSE(check.refusal.contains(u"hunter")) << check.refusal.toStdString();
    }
}

} // namespace
} // namespace quorin
