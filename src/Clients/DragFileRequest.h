#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace quorin {

// Content to put into a temporary file for a drag out of the panel.
struct DragFileRequest {
    QByteArray data;
    // The type identifier of the content.
    QString typeIdentifier;
    // A file name the user would recognise, when there is one.
    std::optional<QString> suggestedName;

    friend bool operator==(const DragFileRequest &, const DragFileRequest &) = default;
    friend size_t qHash(const DragFileRequest &request, size_t seed = 0)
    {
        return qHashMulti(seed, request.data, request.typeIdentifier, request.suggestedName.has_value(),
                          request.suggestedName.value_or(QString()));
    }
};

} // namespace quorin
