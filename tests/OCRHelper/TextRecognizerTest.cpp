/*
 * Runs TextRecognizer on pages drawn with QPainter and on chart pages from the image fixtures, and
 * compares the exact text it returns, line by line. withDarkRegionsInverted is also checked
 * directly, on a plain page and on a chart. Further tests check that a cancellation callback is
 * polled while recognition is running. They also check that pages without text print nothing to
 * standard error, and that recognising on a worker thread leaves no extra threads behind.
 */
#include "OCRHelper/TextRecognizer.h"

#include "Imaging/DarkRegionInversion.h"
#include "Imaging/ImageEncoder.h"
#include "support/ImageFixtures.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QStringList>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace quorin {
namespace {

using quorin::testing::chartPage;

// Lines are drawn 70 pixels apart from a baseline at 60, so the default height of 260 holds three
// lines, with baselines at 60, 130 and 200.
QImage rendered(const QStringList &lines, QColor background = Qt::white, QSize size = QSize(900, 260))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(30, 60 + i * 70, lines.at(i));
    return image;
}

// Everything written to the standard error stream while `work` runs.
template<typename Work>
QByteArray standardErrorOf(Work work)
{
    QTemporaryFile capture;
    // The returned message is not empty, so a capture that cannot open fails any expectation of no
    // output.
    if (!capture.open())
        return "cannot capture";
    // Flushing before and after the swap of descriptor 2 keeps text buffered by stdio on the side
    // of the swap where it was written.
    std::fflush(stderr);
    // The saved duplicate brings the real stream back afterwards; meanwhile descriptor 2 points at
    // the temporary file.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

TEST(TextRecognizer, ReadsARenderedLineOnPaperOrTransparency)
{
    TextRecognizer recognizer;
    ASSERT_TRUE(recognizer.isAvailable());
    const QString line = QStringLiteral("The quick brown fox jumps over 12 lazy dogs.");
    // A transparent background leaves black text on pixels of zero alpha, and that must read the
    // same as black text on white.
    for (const QColor background : {QColor(Qt::white), QColor(Qt::transparent)})
        EXPECT_EQ(recognizer.recognize(rendered({line}, background)), line) << background.alpha();
}

TEST(TextRecognizer, GivesThreeLinesForThreeLines)
{
    TextRecognizer recognizer;
    const QStringList lines{QStringLiteral("Invoice 2024-03-15"), QStringLiteral("Total amount due"),
                            QStringLiteral("Thank you for your order")};
    // recognize also accepts encoded image bytes, and the lines come back joined by single
    // newlines.
    const auto text = recognizer.recognize(ImageEncoder::png(rendered(lines)).value());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, lines.join(QLatin1Char('\n')));
}

TEST(TextRecognizer, ReadsLightTextOnDarkBandsAsWellAsDarkTextOnPaper)
{
    TextRecognizer recognizer;
    const QString expected = QStringLiteral("Quarterly Sales Dashboard\nTotal\nRevenue grew in every region");
    for (const QColor band : {QColor(0x5b, 0x9b, 0xd5), QColor(0x44, 0x72, 0xc4), QColor(0x1f, 0x4e, 0xa0)})
        EXPECT_EQ(recognizer.recognize(chartPage(band)), expected) << band.name().toStdString();
    // A dark page throughout, its band a little lighter.
    EXPECT_EQ(
        recognizer.recognize(chartPage(QColor(0x3a, 0x3a, 0x3c), QColor(0x1e, 0x1e, 0x1e), QColor(0xd4, 0xd4, 0xd4))),
        expected);
}

TEST(DarkRegionInversion, APlainPageIsLeftAsItIs)
{
    const QImage page = rendered({QStringLiteral("Invoice 2024-03-15"), QStringLiteral("Total amount due")})
                            .convertToFormat(QImage::Format_Grayscale8);
    const QImage prepared = withDarkRegionsInverted(page);
    // Comparing the pixel pointers shows that the plain page comes back sharing the very same
    // data.
    EXPECT_EQ(prepared.constBits(), page.constBits()) << "not even copied";

    // A band's letters come out black on white, the page around it as it was.
    const QImage chart = chartPage(QColor(0x1f, 0x4e, 0xa0)).convertToFormat(QImage::Format_Grayscale8);
    const QImage flipped = withDarkRegionsInverted(chart);
    EXPECT_EQ(qGray(flipped.pixel(22, 22)), 255) << "the band";
    EXPECT_EQ(qGray(flipped.pixel(5, 5)), 255) << "the paper";
    // copy(0, 80, 640, 140) is the strip 640 pixels wide and 140 high starting at row 80, and it
    // must match the chart pixel for pixel.
    EXPECT_EQ(flipped.copy(0, 80, 640, 140), chart.copy(0, 80, 640, 140)) << "the lines below";
}

TEST(TextRecognizer, ACancelledRecognitionGivesNothingAndTheNextOneReads)
{
    TextRecognizer recognizer;
    const QStringList lines{QStringLiteral("Cancelled between words"), QStringLiteral("Never read at all"),
                            QStringLiteral("Nothing of this is kept")};
    int asked = 0;
    // The callback answers false on its first call and true from its second, so the cancellation
    // lands after recognition has begun.
    EXPECT_EQ(recognizer.recognize(rendered(lines), [&] { return ++asked > 1; }), std::nullopt);
    EXPECT_GE(asked, 2); // asked during the recognition, not only before it

    int askedBefore = 0;
    EXPECT_EQ(recognizer.recognize(rendered(lines), [&] { return ++askedBefore > 0; }), std::nullopt);
    EXPECT_EQ(askedBefore, 1); // cancelled before: no layout analysed

    // A callback that never cancels gives a normal reading, so the two cancellations left the
    // recognizer usable.
    EXPECT_EQ(recognizer.recognize(rendered({lines[0]}), [] { return false; }), lines[0]);
}

TEST(TextRecognizer, GivesNothingWithoutTextAndPrintsNothing)
{
    TextRecognizer recognizer;
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    const QByteArray printed = standardErrorOf([&] {
        EXPECT_EQ(recognizer.recognize(rendered({})), std::nullopt);
        EXPECT_EQ(recognizer.recognize(rendered({}, Qt::transparent)), std::nullopt);
        EXPECT_EQ(recognizer.recognize(tiny), std::nullopt);
        EXPECT_EQ(recognizer.recognize(QByteArray("not an image")), std::nullopt);
        // The engine is still usable after an empty page.
        EXPECT_EQ(recognizer.recognize(rendered({QStringLiteral("Still reading")})), QStringLiteral("Still reading"));
    });
    EXPECT_EQ(printed, QByteArray());
}

qsizetype threadCount()
{
    // On Linux, /proc/self/task holds one folder for each thread of the process.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

TEST(TextRecognizer, RecognisesOnTheCallingThreadOnly)
{
    // Tesseract's OpenMP teams would leave a pool of spinning threads behind
    // on every thread that recognises; a background recognition must stay on
    // its own thread, whichever thread that is.
    TextRecognizer recognizer;
    const QImage page = rendered({QStringLiteral("One thread is enough")});
    // One recognition runs first, so the count below is taken after the recognizer has already
    // worked once on this thread.
    ASSERT_TRUE(recognizer.recognize(page));
    const qsizetype before = threadCount();
    std::optional<QString> text;
    std::thread worker([&] { text = recognizer.recognize(page); });
    worker.join();
    EXPECT_EQ(text, QStringLiteral("One thread is enough"));
    // The joined worker's own task is gone by now, so any change in the count means threads it
    // started outlived it.
    EXPECT_EQ(threadCount(), before);
}

} // namespace
} // namespace quorin
