#include "SyncReplica.h"

#include "support/QtPrinters.h"

namespace quorin::testing {
namespace {

using namespace std::chrono_literals;

class SyncExchangeTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryRecordServer> server = std::make_shared<MemoryRecordServer>();

    std::unique_ptr<SyncReplica> replica(std::chrono::nanoseconds offset)
    {
        auto made = std::make_unique<SyncReplica>(std::make_shared<MemoryRecordStore>(server), offset);
        made->connect();
        return made;
    }
};

TEST_F(SyncExchangeTest, AnItemWithItsRepresentationReachesTheOtherHistory)
{
    auto a = replica(1000ns);
    auto b = replica(2000ns);
    const auto id = a->repository.upsertByHash(textContent(u"hello"_qs), u"org.example"_qs, a->now());
    a->sync();
    b->sync();
    const auto item = b->repository.item(id);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->textContent, u"hello"_qs);
    EXPECT_EQ(b->repository.representations(id), a->repository.representations(id));
    EXPECT_TRUE(a->pending().isEmpty());
    EXPECT_TRUE(b->pending().isEmpty());
}

} // namespace
} // namespace quorin::testing
