#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

// An address split into its generic components (RFC 3986, appendix B) with
// the raw text of each component kept exactly as written: no case folding, no
// percent-decoding, no normalisation. Recomposing gives back the input.
// QUrl normalises; use it only where that is harmless (handing an address to
// the network layer).
struct RawUrl {
    std::optional<QString> scheme;    // without ":"
    std::optional<QString> authority; // without "//"; present (maybe empty) when "//" was written
    QString path;
    std::optional<QString> query;    // without "?"; present (maybe empty) when "?" was written
    std::optional<QString> fragment; // without "#"; present (maybe empty) when "#" was written

    // Never fails: every text splits into components.
    static RawUrl split(QStringView text);

    // Parts of the authority, as written.
    std::optional<QString> userInfo() const; // before the last "@"
    QString host() const;                    // "[...]" kept for IP literals
    std::optional<QString> port() const;     // after the host's ":"

    QString toString() const;

    friend bool operator==(const RawUrl &, const RawUrl &) = default;
};

} // namespace quorin
