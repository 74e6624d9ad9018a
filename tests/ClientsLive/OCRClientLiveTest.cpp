#include "ClientsLive/OCRClientLive.h"

#include "Imaging/ImageEncoder.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorin {
namespace {

QByteArray renderedPng(const QString &text)
{
    return ImageEncoder::png(testing::renderedText(text, QSize(700, 100), 28)).value();
}

TEST(OCRClientLive, CopiesShareOneEngineThatCallersTakeInTurn)
{
    const OCRClient client = liveOCRClient();
    const OCRClient copy = client;
    const QString first = QStringLiteral("Quorin keeps every copy");
    const QString second = QStringLiteral("Search finds recognised text");
    std::optional<QString> fromThread;
    std::thread worker([&] { fromThread = copy.recognizeText(renderedPng(second), CancellationToken()); });
    const std::optional<QString> fromHere = client.recognizeText(renderedPng(first), CancellationToken());
    worker.join();
    EXPECT_EQ(fromHere, first);
    EXPECT_EQ(fromThread, second);
    EXPECT_EQ(client.recognizeText(QByteArray("no image"), CancellationToken()), std::nullopt);
}

} // namespace
} // namespace quorin
