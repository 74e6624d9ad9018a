/*
 * Answers a link's metadata from memory, else by fetching the page and, when needed, the system
 * preview, with no lock held while fetching. The answer or the failure is recorded afterwards
 * under the lock. mergedLinkMetadata settles which source each field comes from.
 */
#include "ClientsLive/Web/LinkMetadataStore.h"

namespace quorin {

namespace {

qint64 textBytes(const std::optional<QString> &text)
{
    // size() counts UTF-16 units of two bytes each, so "café" costs 8 bytes and an absent field
    // costs nothing.
    return text ? text->size() * qint64(sizeof(QChar)) : 0;
}

qint64 answerCost(const QString &key, const LinkMetadata &metadata)
{
    // The four texts' bytes are charged together with the key, so a long description takes more of
    // the memory budget than a bare title.
    return textEntryCost(key, textBytes(metadata.title) + textBytes(metadata.description) + textBytes(metadata.imageURL)
                                  + textBytes(metadata.siteName));
}

} // namespace

LinkMetadataStore::LinkMetadataStore(Fetch fetch, FetchSystemPreview fetchSystemPreview,
                                     std::shared_ptr<LinkImageStore> imageStore, qint64 memoryBytes, qint64 failedBytes)
    : m_fetch(std::move(fetch))
    , m_fetchSystemPreview(std::move(fetchSystemPreview))
    , m_imageStore(std::move(imageStore))
    , m_memory(memoryBytes)
    , m_failed(failedBytes)
{}

std::optional<LinkMetadata> LinkMetadataStore::metadata(const QUrl &link)
{
    // Both caches are keyed by the URL's string form, so equal strings share one entry.
    const QString key = link.toString();
    {
        const std::lock_guard lock(m_mutex);
        if (std::optional<LinkMetadata> remembered = m_memory.get(key))
            return remembered;
        // The failed set is checked after memory, so a remembered answer wins.
        if (m_failed.contains(key))
            return std::nullopt;
    }

    const std::optional<LinkMetadata> page = m_fetch(link);
    std::optional<LinkMetadata> result = page;
    // A page with both a title and an image never asks for the preview, even when its description
    // or site name is missing.
    if (!page || !page->title || !page->imageURL) {
        const std::optional<SystemLinkPreview> preview = m_fetchSystemPreview(link);
        // The image is stored before the merge, even when the page's own image URL is the one
        // kept.
        if (preview && preview->imageData)
            m_imageStore->store(*preview->imageData, link);
        // Page fields win: a page with title "A" and no image, merged with a preview of title "B"
        // and image "x", gives "A" and "x".
        result = mergedLinkMetadata(page, preview ? std::optional(preview->metadata) : std::nullopt);
    }

    const std::lock_guard lock(m_mutex);
    if (!result)
        m_failed.insert(key, true, textEntryCost(key));
    else
        m_memory.insert(key, *result, answerCost(key, *result));
    return result;
}

std::optional<LinkMetadata> mergedLinkMetadata(const std::optional<LinkMetadata> &first,
                                               const std::optional<LinkMetadata> &second)
{
    // Without a page answer, the merge starts from empty metadata, so the preview alone fills
    // every field.
    LinkMetadata merged = first.value_or(LinkMetadata());
    if (second) {
        for (auto field :
             {&LinkMetadata::title, &LinkMetadata::description, &LinkMetadata::imageURL, &LinkMetadata::siteName}) {
            // The .* operator binds looser than unary *, so this reads each field of *second, and
            // an absent field there leaves merged's field absent.
            if (!(merged.*field))
                merged.*field = *second.*field;
        }
    }
    if (merged.isEmpty())
        return std::nullopt;
    return merged;
}

} // namespace quorin
