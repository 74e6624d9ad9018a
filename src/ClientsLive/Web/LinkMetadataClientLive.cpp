/*
 * Assembles the link-metadata client from one image store under "LinkImages" and one metadata
 * store, both fetching through the shared HttpFetcher. They are joined so that an image lookup can
 * fall back on the metadata path.
 */
#include "ClientsLive/Web/LinkMetadataClientLive.h"

#include "ClientsLive/Web/CacheFiles.h"
#include "ClientsLive/Web/LinkPageFetch.h"
#include "Net/HttpFetcher.h"

namespace quorin {

LinkMetadataClient liveLinkMetadataClient(std::shared_ptr<HttpFetcher> http)
{
    auto images = std::make_shared<LinkImageStore>(
        CacheFiles::inside(CacheFiles::dataFolder(), QStringLiteral("LinkImages")), SystemClock::shared(),
        [http](const QUrl &imageURL) { return fetchLinkImage(*http, imageURL); });
    // The metadata store is handed the image store, so fetching metadata can leave an image in it.
    auto metadata =
        std::make_shared<LinkMetadataStore>([http](const QUrl &link) { return fetchLinkPageMetadata(*http, link); },
                                            // No system link-preview service on Linux.
                                            [](const QUrl &) { return std::optional<SystemLinkPreview>(); }, images);
    return linkMetadataClient(std::move(metadata), std::move(images));
}

LinkMetadataClient linkMetadataClient(std::shared_ptr<LinkMetadataStore> metadata,
                                      std::shared_ptr<LinkImageStore> images)
{
    return LinkMetadataClient{
        .metadata = [metadata](const QUrl &link) { return metadata->metadata(link); },
        .image = [metadata, images](const QUrl &link,
                                    const std::optional<QUrl> &imageURL) -> std::optional<QByteArray> {
            // First try: a cached image, or one fetched from imageURL.
            if (std::optional<QByteArray> image = images->image(link, imageURL))
                return image;
            (void)metadata->metadata(link);
            return images->cachedImage(link);
        },
    };
}

} // namespace quorin
