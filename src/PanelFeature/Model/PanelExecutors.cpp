/*
 * Builds the live executors. General jobs go to the global pool and network jobs to the caller's
 * pool. Search jobs and edit jobs each get a private pool with one thread, held by shared_ptr in
 * its lambda, so that pool lasts as long as the last executor copy and runs its jobs one at a
 * time.
 */
#include "PanelFeature/Model/PanelExecutors.h"

#include <QThreadPool>

#include <memory>

namespace quorin {

PanelExecutors PanelExecutors::live(QThreadPool *networkPool)
{
    auto searches = std::make_shared<QThreadPool>();
    searches->setMaxThreadCount(1);
    searches->setObjectName(QStringLiteral("Quorin panel search"));
    auto edits = std::make_shared<QThreadPool>();
    edits->setMaxThreadCount(1);
    edits->setObjectName(QStringLiteral("Quorin panel edits"));
    return PanelExecutors{
        [](Job job) { QThreadPool::globalInstance()->start(std::move(job)); },
        [networkPool](Job job) { networkPool->start(std::move(job)); },
        [searches](Job job) { searches->start(std::move(job)); },
        [edits](Job job) { edits->start(std::move(job)); },
    };
}

} // namespace quorin
