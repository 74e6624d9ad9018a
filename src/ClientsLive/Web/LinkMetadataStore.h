#pragma once

#include "ClientsLive/Web/LinkImageStore.h"
#include "ClientsLive/Web/SystemLinkPreview.h"
#include "Core/LruByteCache.h"
#include "Domain/LinkMetadata.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorin {

// The metadata of links, remembered for the run: the page's own tags first;
// when they give no title or no image, a system link-preview service as well,
// merged behind the page's fields (its image, if any, goes to the image
// store under the link). A link that gave nothing is not asked again in this
// run.
//
// Thread-safe; the lock is never held while a page or a preview is fetched,
// so two requests for one link may fetch at once (the later answer wins) and
// other links are served meanwhile. The answers and the failed set are
// bounded by bytes, least recently used out first; an evicted failure may be
// tried once more.
class LinkMetadataStore {
public:
    using Fetch = std::function<std::optional<LinkMetadata>(const QUrl &link)>;
    using FetchSystemPreview = std::function<std::optional<SystemLinkPreview>(const QUrl &link)>;

    static constexpr qint64 memoryBudget = qint64(4) << 20;
    static constexpr qint64 failedBudget = qint64(4) << 20;

    LinkMetadataStore(Fetch fetch, FetchSystemPreview fetchSystemPreview, std::shared_ptr<LinkImageStore> imageStore,
                      qint64 memoryBytes = memoryBudget, qint64 failedBytes = failedBudget);

    std::optional<LinkMetadata> metadata(const QUrl &link);

private:
    const Fetch m_fetch;
    const FetchSystemPreview m_fetchSystemPreview;
    const std::shared_ptr<LinkImageStore> m_imageStore;
    std::mutex m_mutex;
    LruByteCache<QString, LinkMetadata> m_memory;
    LruByteCache<QString, bool> m_failed;
};

// Each field from `first` when it has it, else from `second`; nothing when
// all four end up absent.
std::optional<LinkMetadata> mergedLinkMetadata(const std::optional<LinkMetadata> &first,
                                               const std::optional<LinkMetadata> &second);

} // namespace quorin
