#pragma once

#include "Core/ManualClock.h"
#include "Domain/PasteboardTypeID.h"
#include "PanelFeature/Model/PanelModel.h"
#include "Persistence/RepositoryFixture.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quorin::testing {

using namespace std::chrono_literals;

// Delivers what is queued on the event loop: selection tasks, finished
// futures, commit notifications. A round delivers what was posted before it
// began; what the model posts from there (a queued pick's finished paste)
// comes in the next, and no chain of the model is deeper than three.
inline void deliver()
{
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents();
}

// The executors' test queue: jobs wait until the test runs them, on its own
// thread; running one also delivers what it finished to the model.
class ManualExecutor {
public:
    PanelExecutors::Executor executor()
    {
        return [this](PanelExecutors::Job job) { jobs.push_back(std::move(job)); };
    }

    std::size_t pending() const { return jobs.size(); }

    void runNext() { run(jobs.begin()); }

    // Every job, also those queued meanwhile.
    void runAll()
    {
        while (!jobs.empty())
            runNext();
    }

    // Runs the newest job first (an answer that overtakes an older one).
    void runLast() { run(std::prev(jobs.end())); }

    std::deque<PanelExecutors::Job> jobs;

private:
    void run(std::deque<PanelExecutors::Job>::iterator position)
    {
        ASSERT_FALSE(jobs.empty());
        PanelExecutors::Job job = std::move(*position);
        jobs.erase(position);
        job();
        deliver();
    }
};

// A model over the live repository of an in-memory history (replace single
// operations before the first call of model() to make them fail), with fake
// clients and operations that record what they are asked.
class PanelModelTest : public RepositoryTest {
protected:
    PanelModel &model()
    {
        if (!m_model)
            m_model = makeModel();
        return *m_model;
    }

    std::unique_ptr<PanelModel> makeModel()
    {
        PanelExecutors executors{general.executor(), network.executor(), search.executor(),
                                  liveEdits ? liveEdits : edits.executor()};
        auto made = std::make_unique<PanelModel>(PanelModel::Parameters{
            .repository = repository,
            .interpret = InterpretClient{[this](const QString &text) {
                interpretedTexts << text;
                const auto answer = interpretations.find(text);
                return answer == interpretations.end() ? std::nullopt : answer->second;
            }},
            .mapSnapshot = MapSnapshotClient{[this](const MapSnapshotRequest &request) {
                mapRequests.push_back(request);
                return mapImage;
            }},
            .imageConversion =
                ImageConversionClient{
                    [this](const QList<RawRepresentation> &representations) {
                        measured.push_back(representations);
                        if (dimensionsError)
                            std::rethrow_exception(dimensionsError);
                        return dimensions;
                    },
                    [this](const QList<RawRepresentation> &representations, const ImageConversionOptions &options) {
                        converted.push_back({representations, options});
                        if (conversionError)
                            std::rethrow_exception(conversionError);
                        return ConvertedImage{{QString(pasteboardTypeID(options.format)), "converted"}, {10, 5}};
                    }},
            .writeImagePayload = [this](const PasteboardPayload &payload) { writtenPayloads.push_back(payload); },
            .loadImageConversionOptions =
                [this] {
                    ++optionLoads;
                    return savedOptions;
                },
            .saveImageConversionOptions =
                [this](const ImageConversionOptions &options) {
                    savedOptions = options;
                    ++optionSaves;
                },
            .performPaste =
                [this](const PasteRequest &request) {
                    pasteRequests.push_back(request);
                    if (holdPastes) {
                        heldPastes.push_back(std::make_shared<QPromise<PasteOutcome>>());
                        heldPastes.back()->start();
                        return heldPastes.back()->future();
                    }
                    return QtFuture::makeReadyFuture(pasteOutcome);
                },
            .preparePaste = [this](const std::optional<PasteRequest> &request) { preparedPastes.push_back(request); },
            .isPlainTextModifierDown = [this] { return plainTextModifierDown; },
            .preferences =
                [this] {
                    return PanelPreferences{.alwaysPlainText = alwaysPlainText,
                                            .pasteMode = pasteMode,
                                            .cleansLinksByDefault = cleanTracking};
                },
            .clock = clock,
            .now = [this] { return clock->now(); },
            .recentLimit = 200,
            .searchLimit = 200,
            .debounce = 150ms,
            .observationDebounce = 80ms,
            .onClose = [this] { ++closes; },
            .executors = executors,
        });
        made->onCopyOnly = [this](const CopyOnlyReason &reason) { copyOnlyReports.push_back(reason); };
        return made;
    }

    // Stores a capture, each one copied a minute after the one before, so the
    // newest comes first in the history.
    ClipboardItem store(const ClassifiedContent &content, std::optional<QString> source = std::nullopt)
    {
        const ID<ClipboardItem> id = repository.upsertByHash(content, std::move(source), at(60 * ++m_stored));
        return storedItem(id);
    }
    ClipboardItem storeText(const QString &text, std::optional<QString> source = std::nullopt)
    {
        return store(plainText(text), std::move(source));
    }

    // Records each call of the loading operations in `calls`, with the
    // thread it came on.
    void recordLoads()
    {
        const ClipboardRepository live = repository;
        repository.recentItems = [this, live](qint64 limit) {
            record(QStringLiteral("recentItems(%1)").arg(limit));
            return live.recentItems(limit);
        };
        repository.searchStructured = [this, live](const StructuredSearch &query, const std::optional<QString> &match,
                                                   qint64 limit) {
            record(QStringLiteral("searchStructured(%1, %2)").arg(match.value_or(QStringLiteral("-"))).arg(limit));
            return live.searchStructured(query, match, limit);
        };
        repository.items = [this, live](const ID<Pinboard> &pinboard) {
            record(QStringLiteral("items"));
            return live.items(pinboard);
        };
        repository.pinboards = [this, live] {
            record(QStringLiteral("pinboards"));
            return live.pinboards();
        };
    }

    // The calls recorded since the last call.
    QStringList takeCalls() { return std::exchange(calls, {}); }

    // Finishes the oldest held paste with `outcome`.
    void finishHeldPaste(const PasteOutcome &outcome)
    {
        ASSERT_FALSE(heldPastes.empty());
        const auto paste = heldPastes.front();
        heldPastes.erase(heldPastes.begin());
        paste->addResult(outcome);
        paste->finish();
        deliver();
    }

    QStringList visibleTexts() { return texts(model().visibleItems()); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ManualExecutor general;
    ManualExecutor network;
    ManualExecutor search;
    ManualExecutor edits;
    // When set, deletions run there instead of on `edits`.
    PanelExecutors::Executor liveEdits;

    // Client answers and records.
    std::map<QString, std::optional<Interpretation>> interpretations;
    QStringList interpretedTexts;
    std::optional<QByteArray> mapImage;
    std::vector<MapSnapshotRequest> mapRequests;
    ImageDimensions dimensions{1000, 500};
    // What measuring or converting throws, when set.
    std::exception_ptr dimensionsError;
    std::exception_ptr conversionError;
    std::vector<QList<RawRepresentation>> measured;
    std::vector<std::pair<QList<RawRepresentation>, ImageConversionOptions>> converted;
    std::vector<PasteboardPayload> writtenPayloads;

    // Preferences and operations.
    ImageConversionOptions savedOptions = ImageConversionOptions::standard();
    int optionLoads = 0;
    int optionSaves = 0;
    bool plainTextModifierDown = false;
    bool alwaysPlainText = false;
    PasteMode pasteMode = PasteMode::directPaste;
    bool cleanTracking = true;
    PasteOutcome pasteOutcome = PasteOutcome::pasted();
    bool holdPastes = false;
    std::vector<std::shared_ptr<QPromise<PasteOutcome>>> heldPastes;
    std::vector<PasteRequest> pasteRequests;
    // What the model had read ahead, in order (nothing: let go).
    std::vector<std::optional<PasteRequest>> preparedPastes;
    int closes = 0;
    std::vector<CopyOnlyReason> copyOnlyReports;
    QStringList calls;
    std::vector<QThread *> callThreads;

private:
    void record(const QString &call)
    {
        calls << call;
        callThreads.push_back(QThread::currentThread());
    }

    int m_stored = 0;
    std::unique_ptr<PanelModel> m_model;

protected:
    // Destroys the model (the fixture's executors and records stay).
    void destroyModel() { m_model.reset(); }
};

// A spy on every change signal of the model.
class ChangeSpies {
public:
    explicit ChangeSpies(PanelModel *model)
    {
        add(model, &PanelModel::searchTextChanged, "searchText");
        add(model, &PanelModel::visibleItemsChanged, "visibleItems");
        add(model, &PanelModel::focusedIndexChanged, "focusedIndex");
        add(model, &PanelModel::focusedInterpretationValueIndexChanged, "focusedInterpretationValueIndex");
        add(model, &PanelModel::sourceFilterChanged, "sourceFilter");
        add(model, &PanelModel::openCountChanged, "openCount");
        add(model, &PanelModel::interpretationsChanged, "interpretations");
        add(model, &PanelModel::mapSnapshotsChanged, "mapSnapshots");
        add(model, &PanelModel::tabsChanged, "tabs");
        add(model, &PanelModel::selectedTabChanged, "selectedTab");
        add(model, &PanelModel::pinboardsChanged, "pinboards");
        add(model, &PanelModel::imageConversionTargetIDChanged, "imageConversionTargetID");
        add(model, &PanelModel::imageConversionOptionsChanged, "imageConversionOptions");
        add(model, &PanelModel::imageConversionSourceDimensionsChanged, "imageConversionSourceDimensions");
        add(model, &PanelModel::imageConversionErrorMessageChanged, "imageConversionErrorMessage");
        add(model, &PanelModel::isConvertingImageChanged, "isConvertingImage");
    }

    // The names of the signals emitted since the last call.
    QStringList take()
    {
        QStringList emitted;
        for (auto &[name, spy] : m_spies) {
            if (!spy->isEmpty())
                emitted << name;
            spy->clear();
        }
        return emitted;
    }

private:
    template<typename Signal>
    void add(PanelModel *model, Signal signal, const char *name)
    {
        m_spies.emplace_back(QString::fromLatin1(name), std::make_unique<QSignalSpy>(model, signal));
    }

    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};

} // namespace quorin::testing
