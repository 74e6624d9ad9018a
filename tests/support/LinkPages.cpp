/*
 * Generates the oversized and malformed pages declared in the header, each grown by repetition to
 * about `size` characters.
 */
#include "support/LinkPages.h"

namespace quorin::testing::LinkPages {

QString manyMetaTags()
{
    QString page = QStringLiteral("<!doctype html><html><head><title>A large head</title>\n");
    const QString tags[] = {
        QStringLiteral("<meta name=\"keywords\" content=\"clipboard, history, tags, %1\">\n"),
        QStringLiteral("<meta property='article:tag' content='tag %1'>\n"),
        QStringLiteral("<meta http-equiv=X-UA-Compatible content=IE=edge data-n=%1>\n"),
        QStringLiteral("<link rel=\"alternate\" href=\"/feed/%1.xml\">\n"),
    };
    const QString ending =
        QStringLiteral("<meta property=\"og:title\" content=\"The &amp; title\">\n"
                       "<meta property=\"og:description\" content=\"A description of the page.\">\n"
                       "<meta property=\"og:image\" content=\"/images/cover.png\">\n"
                       "<meta property=\"og:site_name\" content=\"Example\">\n</head><body></body></html>\n");
    // Appends until page plus ending reach size - 100, so the result lands within one tag of that
    // mark and stays below `size`; n numbers the tags and picks the four kinds in turn.
    for (int n = 0; page.size() + ending.size() < size - 100; ++n)
        page += tags[n % 4].arg(n);
    return page + ending;
}

QString unclosedMetaTags()
{
    QString page;
    // The page overshoots `size` by less than one fragment.
    while (page.size() < size)
        page += QStringLiteral("<meta property=\"og:title\" content=\"x\" ");
    return page;
}

QString unclosedTitle()
{
    // The prefix is 19 characters long, so the page is exactly `size` characters.
    return QStringLiteral("<html><head><title>") + QString(size - 19, u't');
}

QString titleStarts()
{
    QString page;
    // Each start adds 7 characters until the page reaches size - 10, and the closing nine
    // characters then follow.
    while (page.size() < size - 10)
        page += QStringLiteral("<title ");
    return page + QStringLiteral("></title>");
}

QString longAttributeName()
{
    // 6 + 1,048,576 + 36 + the padding makes size - 8 characters in all.
    return QStringLiteral("<meta ") + QString(1024 * 1024, u'a')
           + QStringLiteral(" property=\"og:title\" content=\"kept\">") + QString(size - 1024 * 1024 - 50, u' ');
}

} // namespace quorin::testing::LinkPages
