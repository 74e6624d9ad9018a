#include "ClientsLive/OCRClientLive.h"

#include "Imaging/ImageEncoder.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

#include <thread>

namespace quorin {
namespace {

QByteArray renderedPng(const QString &text)
{
    QImage image(700, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        painter.setFont(font);
        painter.drawText(20, 60, text);
    }
    return ImageEncoder::png(image).value();
}

TEST(OCRClientLive, CopiesShareOneEngineThatCallersTakeInTurn)
{
    const OCRClient client = liveOCRClient();
    const OCRClient copy = client;
    const QString first = QStringLiteral("Quorin keeps every copy");
    const QString second = QStringLiteral("Search finds recognised text");
    std::optional<QString> fromThread;
    std::thread worker([&] { fromThread = copy.recognizeText(renderedPng(second)); });
    const std::optional<QString> fromHere = client.recognizeText(renderedPng(first));
    worker.join();
    EXPECT_EQ(fromHere, first);
    EXPECT_EQ(fromThread, second);
    EXPECT_EQ(client.recognizeText(QByteArray("no image")), std::nullopt);
}

} // namespace
} // namespace quorin
