#pragma once

#include "Domain/LinkMetadata.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace quorin {

// Reads a link preview from a page's head: the title, description, image and
// site name from its meta tags ("og:", "twitter:" and "description"), the
// title element as the last resort for the title. The image address is
// resolved against `baseURL` (the page's final address) and kept only when
// it is a public web address. Nothing when the page gives none of the four.
//
// Linear in the size of the page, whatever its markup: a page of many
// unclosed tags or of one enormous attribute costs no more than an ordinary
// one of the same size. Pure.
std::optional<LinkMetadata> parseLinkMetadata(const QString &html, const QUrl &baseURL);

// A meta value as shown: character references decoded in one pass, white
// space collapsed to single spaces and trimmed, then cut to `maxLength`
// user-perceived characters. Named references are read as HTML reads them in
// an attribute's value (&mdash; &egrave; &amp, the full list of HTML's
// names, in their case), numeric ones (&#233; &#xE9;) with their ";".
// Nothing for nothing and for a text that comes out empty. Pure.
std::optional<QString> normalizedMetaText(const std::optional<QString> &text, qsizetype maxLength);

} // namespace quorin
