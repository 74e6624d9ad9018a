#pragma once

#include "Clients/PasteboardFormatsInProgress.h"
#include "Domain/PasteboardPayload.h"
#include "Domain/RawCapture.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The translation between Quorin's clipboard type identifiers and X11
// selection targets, without any I/O: which targets are read for a capture
// and how their bytes become a RawCapture, and which formats a payload is
// written under.
namespace quorin::X11ClipboardMapping {

// The type identifier a target stands for: the known targets map back to
// their identifiers, protocol targets (TARGETS, MULTIPLE, ...) to nothing, any
// other target is used verbatim.
std::optional<QString> typeIdentifier(const QByteArray &target);

// The targets read for a readable type identifier, in reading order.
QList<QByteArray> readTargets(QStringView typeIdentifier);

struct CaptureSource {
    // The targets the owner offers, in its order.
    QList<QByteArray> targets;
    // The bytes of one offered target; nothing when it could not be read.
    std::function<std::optional<QByteArray>(const QByteArray &target)> read;
    // The owner's application, then the active window's; asked only when the
    // capture carries no source marker and is not remote.
    std::function<std::optional<QString>()> ownerApplication;
    std::function<std::optional<QString>()> activeApplication;
    // Whether the data of a capture from another device is wanted.
    bool captureRemote = true;
    // Whether the data of a copy that a password manager marks secret is
    // wanted (it is stored only when concealed copies are not ignored).
    bool readsConcealed = false;
    // Whether the data of Quorin's own write (marked as such) is wanted.
    bool readsOwnWrite = true;
    qint64 changeCount = 0;
};

// One capture from the offered targets; nothing when the owner offers none.
// Data is read only for the readable types, in their order (one file-URL
// representation per file URI, x-special/gnome-copied-files only without
// text/uri-list; the text from the first text target that is valid UTF-8,
// else from the first that is UTF-8 with bad sequences, each replaced by
// U+FFFD, else from STRING converted from Latin-1, else from the first with
// replacements; NUL bytes dropped), plus the source
// marker and the password-manager hint. A copy the hint marks secret is read
// no further than the hint unless `readsConcealed`; Quorin's own write is not
// read at all unless `readsOwnWrite`.
std::optional<RawCapture> capture(const CaptureSource &source);

// What a payload is written as: the text for the clipboard's own text
// handling (served as UTF8_STRING, STRING, text/plain, ...) and the other
// formats with their bytes, in order, ending with the self-write marker and
// the source marker naming `sourceApplication`.
struct ClipboardFormats {
    std::optional<QString> text;
    QList<std::pair<QString, QByteArray>> formats;
    // Without a text: the text/uri-list's text (uriListText()), when it was
    // made with the list; null: made from the list when it is asked for.
    QByteArray listText;
};
ClipboardFormats formats(const PasteboardPayload &payload, const QString &sourceApplication);

// The same formats without the self-write and source markers: what a drag
// offers, since a drag is not a clipboard write.
ClipboardFormats dragFormats(const PasteboardPayload &payload);

// dragFormats() made one representation at a time, with no list of them
// held: the file URLs go straight into one text/uri-list (a list of a million
// files is one block of bytes, not a million), and its text and its
// x-special/gnome-copied-files (a copy) into others in the same pass, the
// other representations' bytes are shared or copied once.
class FormatsBuilder {
public:
    // Room for `uriBytes` bytes of text/uri-list at once, when they are
    // known or can be bounded; more is made as it is needed.
    explicit FormatsBuilder(qsizetype uriBytes = 0);

    // Shows a file list's formats in `shown` as they are made (text/uri-list,
    // its text as text/plain, and x-special/gnome-copied-files; more of each
    // at least every showBytes, and after each part appended), and take()
    // takes them away from there. `shown` must outlive the builder.
    void showWhileMaking(PasteboardFormatsInProgress *shown);
    static constexpr qsizetype showBytes = 64 * 1024;

    void add(const RawRepresentation &representation);
    void add(const QString &uti, QByteArrayView bytes);
    // Adds what `next` was given, as if it had been added here after what
    // this one was (a payload made in parts, each by a builder of its own).
    void append(FormatsBuilder &&next);

    enum class Order {
        // The formats in the order their representations were added.
        added,
        // As if the representations had been added in type order (those of
        // one type in the order they were).
        type,
    };
    ClipboardFormats take(Order order);

    // Room for a list of a payload of `payloadBytes` bytes (the bytes of
    // all its representations), whatever part of them are file URLs.
    static qsizetype uriBytesAtMost(qint64 payloadBytes);

private:
    // Room made ahead for a list of bytes, written up to `size`: made once,
    // often tens of MiB of fresh memory.
    struct Block {
        QByteArray bytes;
        qsizetype size = 0;
        // Where the block is shown while it is made, under which format, and
        // how far.
        PasteboardFormatsInProgress *shownIn = nullptr;
        QString shownAs;
        qsizetype shownSize = 0;

        // Makes room for `count` more bytes; the end to write them at.
        char *reserve(qsizetype count);
        // Adds the bytes of `more` from `from` on, giving its pages back as
        // they are copied; `more` is left empty.
        void takeFrom(Block &more, qsizetype from);
        // What was written; the room left over was never written and takes
        // no memory.
        QByteArray take();
        // Shows what is written, when it is shown: `always`, or once
        // showBytes more are.
        void show(bool always);
    };
    enum class Kind { plainText, fileURL, marker, other };
    Kind kindOf(const QString &uti);
    void takeInto(ClipboardFormats &result, Order order);

    std::optional<QString> m_text;
    Block m_uris;
    // The list's text: its entries one a line, as they read.
    Block m_listText;
    // The list as x-special/gnome-copied-files: the files to paste as a
    // copy, not a cut (GTK file managers paste only that).
    Block m_copiedFiles;
    QList<RawRepresentation> m_others;
    // The last type added and its kind: a run of one type (a million file
    // URLs) is told apart once. Held, so that its text cannot go and another
    // take its place.
    QString m_lastType;
    Kind m_lastKind = Kind::other;
};

// A text/uri-list as text, as the clipboard serves a list of files to a
// reader of text: its entries one a line, each as its URL reads (its display
// form). Most entries read as they are written and are copied as they are.
QByteArray uriListText(const QByteArray &list);

// The formats that a payload of these type identifiers is written as (the
// formats of streamed representations, in type order), each without its
// bytes: what is offered while they are still being made.
ClipboardFormats outlineFormats(const QList<QString> &types);

// A drag's formats with the two markers after them: what a write of their
// payload puts on the clipboard.
ClipboardFormats marked(ClipboardFormats formats, const QString &sourceApplication);

} // namespace quorin::X11ClipboardMapping
