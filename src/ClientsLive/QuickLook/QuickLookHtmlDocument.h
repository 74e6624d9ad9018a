#pragma once

#include <QHash>
#include <QImage>
#include <QTextDocument>
#include <QUrl>

namespace quorin {

// A rich-text document for previewing HTML from anywhere: it loads nothing
// on its own. Stylesheets come only from "data:" URIs; images only from the
// pictures handed over with addImages() (decoded beforehand, off the GUI
// thread), drawn by a handler of its own, so that neither a web address nor
// a local file is ever read for the page. Links lead nowhere unless the view
// follows them.
class QuickLookHtmlDocument final : public QTextDocument {
    Q_OBJECT
public:
    explicit QuickLookHtmlDocument(QObject *parent = nullptr);

    // Makes `images` (by the name the page uses) the only pictures it shows.
    // Call before setHtml().
    void addImages(const QHash<QString, QImage> &images);

    // The "data:" image names of `html`, as the page writes them. Any
    // thread.
    static QStringList dataImageNames(const QString &html);
    // The text of each paragraph of `html`, as the page is read (a line
    // break inside a paragraph is U+2028, a picture U+FFFC). Any thread.
    static QStringList paragraphs(const QString &html);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

} // namespace quorin
