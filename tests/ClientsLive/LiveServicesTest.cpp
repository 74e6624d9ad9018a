/*
 * Checks that LiveServices::build fills every field of the service record. The HTTP layer must be
 * set, and every other service, itself a record of operations, must have no operation left empty.
 * The second test hand-builds a PasteboardClient with most operations empty to show the field
 * walker reports them at the right positions.
 */
#include "ClientsLive/LiveServices.h"
#include "support/RecordFields.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <typeinfo>

namespace quorin {
namespace {

std::string typeName(const std::type_info &type)
{
    int status = 0;
    // Demangling lets a failure name the service type readably. On a nonzero status the mangled
    // name is kept, and std::free then receives the null result, which it accepts.
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string readable = status == 0 ? name : type.name();
    std::free(name);
    return readable;
}

TEST(LiveServices, EveryOperationOfEveryLiveServiceIsSet)
{
    QTemporaryDir folder;
    const SettingsStore settings(
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("Quorin.conf")), QSettings::IniFormat));
    const LiveServices services =
        LiveServices::build(settings, {.deleteHistoryItem = [](const ID<ClipboardItem> &) {}});

    std::size_t records = 0;
    testing::forEachField(services, [&](const auto &service, std::size_t) {
        ++records;
        // The HttpFetcher pointer is no record of operations, so it is only checked for null.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(service)>, std::shared_ptr<HttpFetcher>>) {
            EXPECT_TRUE(service) << "the HTTP layer";
            return;
        } else {
            SCOPED_TRACE(typeName(typeid(service)));
            const testing::OperationFields found = testing::operationFields(service);
            EXPECT_GT(found.count, 0u) << "a service is a record of operations";
            EXPECT_EQ(found.empty, std::vector<std::size_t>{}) << "the positions of the operations left empty";
        }
    });
    EXPECT_EQ(records, testing::fieldCount<LiveServices>);
    // The lower bound catches a field walker that silently visits too few fields.
    EXPECT_GE(records, 17u);
}

TEST(LiveServices, TheCheckFindsAnOperationLeftEmpty)
{
    const PasteboardClient incomplete{
        .changeCount = [] { return qint64(0); },
        .readCapture = {},
        .write = [](const PasteboardPayload &) {},
        .dragFormats = {},
        .streamedFormats = {},
        .streamedFormatsInParts = {},
        .writeFormats = {},
        .writeFormatsLater = {},
        .pasteFailures = {},
        .copyToSelection = {},
        .accessBehavior = {},
        .changes = {},
        .notifiesEveryChange = false,
        .ownerGone = {},
        .saveRequests = {},
    };
    const testing::OperationFields found = testing::operationFields(incomplete);
    // Of the 15 fields, the bool notifiesEveryChange is not counted, leaving 14 operations. Only
    // changeCount at 0 and write at 2 are set.
    EXPECT_EQ(found.count, 14u);
    // Positions count every field; the flag at 12 is no operation.
    EXPECT_EQ(found.empty, (std::vector<std::size_t>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14}));
}

} // namespace
} // namespace quorin
