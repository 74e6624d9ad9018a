/*
 * Builds the live executors from two job runners: one starts jobs on Qt's global thread pool, the
 * other on networkPool.
 */
#include "PanelFeature/PanelExecutors.h"

#include <QThreadPool>

namespace quorin {

PanelExecutors PanelExecutors::live(QThreadPool *networkPool)
{
    return PanelExecutors{
        [](Job job) { QThreadPool::globalInstance()->start(std::move(job)); },
        [networkPool](Job job) { networkPool->start(std::move(job)); },
    };
}

} // namespace quorin
