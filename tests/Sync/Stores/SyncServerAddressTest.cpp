#include "Sync/Stores/SyncServerAddress.h"

#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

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
    // Service files of its own: the user's and the system's.
    QTemporaryDir services;
    ScopedEnvironment userServices{"PGSERVICEFILE", services.filePath(QStringLiteral("user.conf"))};
    ScopedEnvironment systemServices{"PGSYSCONFDIR", services.path()};
    ScopedEnvironment service{"PGSERVICE", std::nullopt};

    void writeServices(const char *name, const char *text)
    {
        QFile file(services.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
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
        // libpq connects to hostaddr: a local host name does not vouch for it.
        {"postgresql://me@localhost/quorin?hostaddr=192.0.2.7", "verify-full", {}},
        {"host=localhost hostaddr=192.0.2.7 sslmode=disable", nullptr, needsVerifyFull},
        {"host=/run/postgresql hostaddr=192.0.2.7 sslmode=prefer", nullptr, needsVerifyFull},
        {"host=localhost,localhost hostaddr=127.0.0.1,192.0.2.7 sslmode=require", nullptr, needsVerifyFull},
        {"hostaddr=192.0.2.7 sslmode=disable", nullptr, needsVerifyFull},
        {"host=localhost hostaddr=127.0.0.1 sslmode=disable", "disable", {}},
        {"host=localhost,/tmp hostaddr=::1, sslmode=disable", "disable", {}},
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
    {
        // The environment's hostaddr is where libpq goes, whatever the host.
        const ScopedEnvironment remote("PGHOSTADDR", QStringLiteral("192.0.2.7"));
        EXPECT_EQ(checkSyncServerAddress(QStringLiteral("postgresql://me@localhost/quorin?sslmode=disable")).refusal,
                  needsVerifyFull);
        EXPECT_EQ(parameter(checkSyncServerAddress(QStringLiteral("host=localhost hostaddr=127.0.0.1")), "sslmode"),
                  "prefer");
    }
    const ScopedEnvironment socket("PGHOST", QStringLiteral("/run/postgresql"));
    EXPECT_EQ(parameter(checkSyncServerAddress(QStringLiteral("postgresql:///quorin")), "sslmode"), "prefer");
}

TEST_F(SyncServerAddressTest, AServiceIsJudgedByTheEntriesLibpqReadsForIt)
{
    writeServices("user.conf", "# the user's services\n"
                               "[local]\nhost=/run/postgresql\ndbname=quorin\n"
                               "[tunnel]\n  host=localhost  \nhostaddr=192.0.2.7\n"
                               "[shadowed]\nhost=/run/postgresql\n"
                               "[directory]\nldap://ldap.example.net/dc=example?uniqueMember?one?(cn=sync)\n");
    writeServices("pg_service.conf", "[shadowed]\nhost=sync.example.net\n"
                                     "[system]\nhost=sync.example.net\n");
    const QString unknown = QStringLiteral("Quorin cannot tell where the service \"%1\" connects to: name the host "
                                           "in the address, or use sslmode=verify-full.");
    struct Row {
        const char *address;
        const char *service; // $PGSERVICE, or null
        const char *mode;    // the accepted address's sslmode, or null
        QString refusal;
    };
    const Row rows[] = {
        {"service=local sslmode=disable", nullptr, "disable", {}},
        {"postgresql:///quorin?service=shadowed&sslmode=disable", nullptr, "disable", {}},
        {"service=tunnel sslmode=disable", nullptr, nullptr, needsVerifyFull},
        {"service=tunnel", nullptr, "verify-full", {}},
        {"service=system sslmode=prefer", nullptr, nullptr, needsVerifyFull},
        {"postgresql:///quorin?sslmode=disable", "tunnel", nullptr, needsVerifyFull},
        {"postgresql:///quorin?sslmode=disable", "local", "disable", {}},
        // The address's own hosts leave the service nothing to decide.
        {"host=localhost hostaddr=127.0.0.1 service=tunnel sslmode=disable", nullptr, "disable", {}},
        {"host=localhost service=tunnel sslmode=disable", nullptr, nullptr, needsVerifyFull},
        // Entries found elsewhere, or not at all, cannot be judged.
        {"service=directory sslmode=disable", nullptr, nullptr, unknown.arg(u"directory")},
        {"service=nowhere sslmode=disable", nullptr, nullptr, unknown.arg(u"nowhere")},
        {"postgresql:///quorin?sslmode=require", "nowhere", nullptr, unknown.arg(u"nowhere")},
        {"service=nowhere sslmode=verify-full", nullptr, "verify-full", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.address) + " PGSERVICE=" + (row.service ? row.service : "(unset)"));
        const std::optional<ScopedEnvironment> named =
            row.service ? std::optional<ScopedEnvironment>(std::in_place, "PGSERVICE", QString::fromUtf8(row.service))
                        : std::nullopt;
        const SyncServerCheck check = checkSyncServerAddress(QString::fromUtf8(row.address));
        EXPECT_EQ(check.refusal, row.refusal);
        if (row.mode) {
            EXPECT_EQ(parameter(check, "sslmode"), QByteArray(row.mode));
        }
    }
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

// libpq reads $PGSYSCONFDIR's service file, else that of the folder it was
// built with, which it does not tell: the check reads every likely one, not
// only the folder of the computer Quorin was built on.
TEST(SyncServerAddressSystemFolders, AreThoseLibpqMayReadAtRunTime)
{
    {
        ScopedEnvironment unset{"PGSYSCONFDIR", std::nullopt};
        const QStringList folders = pgServiceSystemFolders();
        for (const char *folder : {"/etc/postgresql-common", "/etc", "/usr/local/pgsql/etc"})
            EXPECT_TRUE(folders.contains(QString::fromLatin1(folder))) << folder;
    }
    ScopedEnvironment set{"PGSYSCONFDIR", QStringLiteral("/srv/pg")};
    EXPECT_EQ(pgServiceSystemFolders(), QStringList{QStringLiteral("/srv/pg")});
}

} // namespace
} // namespace quorin
