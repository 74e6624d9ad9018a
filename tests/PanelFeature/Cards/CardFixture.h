/*
 * Test helpers for the card views. pngOf makes PNG bytes in one colour. HeldJobs is an executor
 * that queues jobs until the test runs them, then flushes posted Qt events so their answers
 * arrive. CardLoaders builds a ClipCardEnvironment whose loader callbacks record each call and
 * return answers the test set, with network loads and image decoding held in separate queues. The
 * environment's callbacks capture the CardLoaders by pointer, so it must outlive every environment
 * it builds. painted renders a card once, which starts its loading tasks.
 */
#pragma once

#include "Core/ManualClock.h"
#include "PanelFeature/Cards/CardImageCache.h"
#include "PanelFeature/Cards/ClipCardView.h"

#include "CardItems.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <deque>
#include <map>
#include <memory>

namespace quorin::testing {

// A picture of `size` in one colour, as PNG bytes.
inline QByteArray pngOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes into `bytes` and must be opened for writing before save can put the
    // encoded PNG there.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Jobs held until the test runs them; or run at once when `inline` is set.
struct HeldJobs {
    // Jobs are kept in submission order: runFirst takes the front and runLast the back.
    std::deque<PanelExecutors::Job> jobs;
    // When set, the executor runs each job at once, on the calling thread, and the deque stays
    // empty.
    bool runAtOnce = false;

    PanelExecutors::Executor executor()
    {
        // The lambda keeps a pointer to this HeldJobs, so every copy of the executor must die
        // before it does.
        return [this](PanelExecutors::Job job) {
            if (runAtOnce)
                job();
            else
                jobs.push_back(std::move(job));
        };
    }
    // Runs the oldest (or newest) job and delivers its answer.
    void runFirst() { run(jobs.begin()); }
    // At least one job must be held, because neither begin() nor prev(end()) may be dereferenced
    // on an empty deque.
    void runLast() { run(std::prev(jobs.end())); }
    void runAll()
    {
        // The emptiness check is made again on every pass, so jobs that a running job submits to
        // this executor are also run.
        while (!jobs.empty())
            runFirst();
    }

private:
    void run(std::deque<PanelExecutors::Job>::iterator at)
    {
        // The job is moved out and erased before it runs, so a job that queues more work never
        // finds itself still in the deque.
        PanelExecutors::Job job = std::move(*at);
        jobs.erase(at);
        job();
        // Three rounds deliver the events the job posted, plus up to two further chains of events
        // posted by their handlers.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
    }
};

// The loaders of a strip, with their calls recorded and their answers set by
// the test.
struct CardLoaders {
    // appIcon returns the image stored under a present bundle ID, or nullopt when the bundle is
    // absent or not found.
    std::map<QString, QImage> appIcons;
    // Each loader returns these bytes as they are when it is called; nullopt makes it return
    // nothing.
    std::optional<QByteArray> thumbnailBytes;
    std::optional<QByteArray> faviconBytes;
    std::optional<QByteArray> linkImageBytes;
    QList<QString> faviconCalls;
    QList<std::pair<QUrl, std::optional<QUrl>>> linkImageCalls;
    int thumbnailCalls = 0;
    // It is read through a callback on every call, so a change made after the environment is built
    // is still seen.
    QuickPasteModifier modifier = QuickPasteModifier::command;

    // The clock starts one hour after CardItem's default lastCopiedAt, so default items are an
    // hour old.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC).addSecs(3600));
    HeldJobs network;
    HeldJobs decoding;
    // Members are built in declaration order, so `decoding` already exists when the cache takes
    // its executor.
    std::unique_ptr<CardImageCache> images = std::make_unique<CardImageCache>(decoding.executor());

    // Each call builds a new environment, but every environment built shares this object's
    // answers, records, clock and image cache.
    std::shared_ptr<ClipCardEnvironment> environment(PanelCardLayout layout = PanelCardLayout::standard)
    {
        auto environment = std::make_shared<ClipCardEnvironment>();
        environment->layout = layout;
        environment->appIcon = [this](const std::optional<QString> &bundle, double, double) -> std::optional<QImage> {
            const auto found = bundle ? appIcons.find(*bundle) : appIcons.end();
            if (found == appIcons.end())
                return std::nullopt;
            return found->second;
        };
        environment->favicon = [this](const QString &host) {
            faviconCalls.append(host);
            return faviconBytes;
        };
        environment->linkImage = [this](const QUrl &page, const std::optional<QUrl> &image) {
            linkImageCalls.append({page, image});
            return linkImageBytes;
        };
        environment->thumbnail = [this](const ID<ClipboardItem> &) {
            ++thumbnailCalls;
            return thumbnailBytes;
        };
        environment->clock = clock;
        // A fixed English (US) locale keeps formatted text the same on any machine.
        environment->locale = QLocale(QLocale::English, QLocale::UnitedStates);
        environment->quickPasteModifier = [this] { return modifier; };
        environment->network = network.executor();
        // The unique_ptr above keeps ownership; the environment gets only a raw pointer.
        environment->images = images.get();
        return environment;
    }
};

inline ClipCardInputs cardInputs(const ClipboardItem &item, qsizetype index = 0)
{
    ClipCardInputs inputs{.item = item, .index = index};
    return inputs;
}

// Paints the card once (as the strip shows it), so that its tasks start.
inline QImage painted(ClipCardView &card)
{
    // The backing store is twice the card's size, with a device pixel ratio of 2, so the logical
    // size equals the card's. The transparent fill keeps unpainted pixels clear.
    QImage image(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    card.render(&image);
    return image;
}

} // namespace quorin::testing
