/*
 * Keeps HTML previews from reading anything outside the page itself. The shown document draws
 * images only from resources added with addImages(), through its own handler, and loadResource()
 * answers only stylesheet requests whose URL parses as a data URI. The static helpers read a page
 * into a throwaway SilentDocument, which loads nothing, to list its "data:" image names and its
 * paragraph texts. A caller can then decode those images and check paragraph lengths before
 * building the document that is shown.
 */
#include "ClientsLive/QuickLook/QuickLookHtmlDocument.h"

#include "ClientsLive/QuickLook/DataUri.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextFormat>
#include <QTextObjectInterface>

namespace quorin {

namespace {

// Draws a page's images from the document's resources alone. (Qt's own
// handler reads an image it has no resource for from the local file its name
// points to.)
class ResourceImageHandler final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    // When the format gives both width and height, they win outright. When it gives one, the other
    // follows the image's proportions: a 200×100 image with width 50 gives 50×25. When it gives
    // neither, the image's own size is used. A missing image takes only the sizes the format
    // gives, and 0 for the rest.
    QSizeF intrinsicSize(QTextDocument *document, int, const QTextFormat &format) override
    {
        const QTextImageFormat imageFormat = format.toImageFormat();
        const QImage image = imageOf(document, imageFormat);
        QSizeF size = image.size();
        const bool hasWidth = imageFormat.hasProperty(QTextFormat::ImageWidth);
        const bool hasHeight = imageFormat.hasProperty(QTextFormat::ImageHeight);
        if (hasWidth && hasHeight)
            return QSizeF(imageFormat.width(), imageFormat.height());
        if (image.isNull())
            return QSizeF(hasWidth ? imageFormat.width() : 0, hasHeight ? imageFormat.height() : 0);
        if (hasWidth)
            size = QSizeF(imageFormat.width(), image.height() * imageFormat.width() / image.width());
        else if (hasHeight)
            size = QSizeF(image.width() * imageFormat.height() / image.height(), imageFormat.height());
        return size;
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                    const QTextFormat &format) override
    {
        // With no resource, nothing is drawn and the space reserved by intrinsicSize() stays
        // blank.
        const QImage image = imageOf(document, format.toImageFormat());
        if (!image.isNull())
            painter->drawImage(rect, image);
    }

private:
    static QImage imageOf(QTextDocument *document, const QTextImageFormat &format)
    {
        // When the name is not among the added resources, resource() can fall back to
        // loadResource(), which here yields nothing for images. Any value that is not a QImage
        // gives a null image.
        const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(format.name()));
        return resource.userType() == QMetaType::QImage ? resource.value<QImage>() : QImage();
    }
};

// Reads a page for its structure alone: it loads nothing and, having no
// layout, never measures or draws.
class SilentDocument final : public QTextDocument {
protected:
    // Returning an empty value for every request means setHtml() on this document fetches no
    // stylesheet, image or anything else.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

} // namespace

QuickLookHtmlDocument::QuickLookHtmlDocument(QObject *parent) : QTextDocument(parent)
{
    // Registering for ImageObject replaces the layout's default image handler. Parenting the
    // handler to the document ties its lifetime to the document.
    documentLayout()->registerHandler(QTextFormat::ImageObject, new ResourceImageHandler(this));
}

void QuickLookHtmlDocument::addImages(const QHash<QString, QImage> &images)
{
    // Each key becomes a URL, so it must match the image name as setHtml() reads the page. Adding
    // the images before setHtml() puts them in place before the images are laid out.
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
}

QStringList QuickLookHtmlDocument::dataImageNames(const QString &html)
{
    // Qt's own reading of the page finds the names, however they are quoted
    // or escaped; it loads nothing while doing so.
    SilentDocument document;
    document.setHtml(html);
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            // The prefix is matched without regard to case. A repeated name is listed once, in the
            // order first seen.
            if (name.startsWith(QLatin1StringView("data:"), Qt::CaseInsensitive) && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

QStringList QuickLookHtmlDocument::paragraphs(const QString &html)
{
    SilentDocument document;
    document.setHtml(html);
    QStringList paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        paragraphs.append(block.text());
    return paragraphs;
}

QVariant QuickLookHtmlDocument::loadResource(int type, const QUrl &name)
{
    // Images and any other resource type are refused, so images reach the page only through
    // addResource().
    if (type != QTextDocument::StyleSheetResource)
        return QVariant();
    // The fully encoded form hands the parser the URI with its percent escapes intact. Anything
    // that is not a data URI gives nothing, and the payload is read as UTF-8 text.
    const std::optional<DataUri> uri = DataUri::parse(name.toString(QUrl::FullyEncoded));
    if (!uri)
        return QVariant();
    return QString::fromUtf8(uri->data);
}

} // namespace quorin

#include "QuickLookHtmlDocument.moc"
