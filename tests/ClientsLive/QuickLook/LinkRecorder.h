#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace quorin::testing {

// Takes the links handed to the desktop (QDesktopServices::setUrlHandler)
// instead of a browser.
class LinkRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> links;

public Q_SLOTS:
    void open(const QUrl &link) { links.append(link); }
};

} // namespace quorin::testing
