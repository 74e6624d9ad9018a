#include "Platform/X11/X11SelectionServer.h"

#include "Clients/PasteboardFormatsInProgress.h"
#include "Domain/PasteboardTypeID.h"
#include "Platform/X11/X11ClipboardData.h"
#include "Platform/X11/X11Connection.h"
#include "support/X11TestSupport.h"

#include <QGuiApplication>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <list>

// What other applications get of a large copy of Quorin's: every reader its
// bytes whole, in chunks, while the GUI thread does nothing for them, and a
// client that asks much and reads nothing no more than its share.
namespace quorin {
namespace {

using namespace quorin::testing;

constexpr qsizetype chunkBytes = 256 * 1024;

// A text of about `characters` characters, Latin-1 but not ASCII.
QString latin1Text(qsizetype characters)
{
    QString text;
    text.reserve(characters + 32);
    for (int line = 0; text.size() < characters; ++line)
        text += QStringLiteral("line %1: café crème\n").arg(line);
    return text;
}

// A client that asks for `target` again and again, each time into a
// property of its own, and never reads.
class Flood {
public:
    Flood(const QByteArray &target, int requests) : m_connection(X11Connection::open()), m_requests(requests)
    {
        xcb_connection_t *c = m_connection->get();
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, m_connection->root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (int i = 0; i < requests; ++i)
            xcb_convert_selection(c, window, m_connection->atom("CLIPBOARD"), m_connection->atom(target),
                                  m_connection->atom("QUORIN_TEST_FLOOD_" + QByteArray::number(i)), XCB_CURRENT_TIME);
        m_connection->flush();
    }

    // How many requests were taken, once all are answered (handling the GUI
    // thread's events meanwhile); the others were refused.
    std::optional<int> taken()
    {
        int answers = 0;
        int taken = 0;
        const bool all = waitUntil([&] {
            while (auto event = m_connection->pollForEvent()) {
                if (eventType(event.get()) != XCB_SELECTION_NOTIFY)
                    continue;
                ++answers;
                if (reinterpret_cast<const xcb_selection_notify_event_t *>(event.get())->property != XCB_ATOM_NONE)
                    ++taken;
            }
            return answers == m_requests;
        });
        return all ? std::optional(taken) : std::nullopt;
    }

private:
    std::unique_ptr<X11Connection> m_connection;
    int m_requests;
};

// What a MULTIPLE request got: whether each pair was served, and what was read
// of each served one, INCR by the book (all transfers at once).
struct MultipleRead {
    bool refused = true;
    std::vector<bool> served;
    std::vector<SelectionRead> reads;
};

// Asks for `targets` in one MULTIPLE request, on a connection of its own;
// `answered` is set once the owner has answered.
MultipleRead readMultiple(const QList<QByteArray> &targets, std::atomic<bool> &answered)
{
    MultipleRead result;
    const auto connection = X11Connection::open();
    xcb_connection_t *c = connection->get();
    const xcb_window_t window = xcb_generate_id(c);
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    std::vector<xcb_atom_t> pairs;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        pairs.push_back(connection->atom(targets[i]));
        pairs.push_back(connection->atom("QUORIN_TEST_PAIR_" + QByteArray::number(i)));
    }
    const xcb_atom_t request = connection->atom("QUORIN_TEST_MULTIPLE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, request, connection->atom("ATOM_PAIR"), 32,
                        quint32(pairs.size()), pairs.data());
    xcb_convert_selection(c, window, connection->atom("CLIPBOARD"), connection->atom("MULTIPLE"), request,
                          XCB_CURRENT_TIME);
    connection->flush();
    const auto deadline = [] { return std::chrono::steady_clock::now() + 10s; };
    XcbPtr<xcb_generic_event_t> event;
    for (auto until = deadline(); (event = connection->waitForEvent(until));) {
        if (eventType(event.get()) == XCB_SELECTION_NOTIFY)
            break;
    }
    if (!event || reinterpret_cast<const xcb_selection_notify_event_t *>(event.get())->property == XCB_ATOM_NONE) {
        answered = true;
        return result;
    }
    result.refused = false;
    const auto answer = connection->property(window, request);
    result.reads.resize(targets.size());
    std::vector<bool> incr(targets.size(), false);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const auto *written = answer ? reinterpret_cast<const quint32 *>(answer->bytes.constData()) : nullptr;
        result.served.push_back(written && answer->bytes.size() >= qsizetype(8 * (i + 1))
                                && written[2 * i + 1] != XCB_ATOM_NONE);
        if (!result.served.back())
            continue;
        const auto value = connection->property(window, pairs[2 * i + 1], 1u << 26, true);
        if (!value)
            continue;
        result.reads[i].answerType = connection->atomNames({value->type}).front();
        incr[i] = value->type == connection->atom("INCR");
        if (!incr[i]) {
            result.reads[i].type = result.reads[i].answerType;
            result.reads[i].bytes = value->bytes;
            result.reads[i].complete = true;
        }
    }
    answered = true;
    for (auto until = deadline(); std::count(incr.begin(), incr.end(), true) > 0;) {
        event = connection->waitForEvent(until);
        if (!event)
            break;
        if (eventType(event.get()) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
        const auto found = std::find(pairs.begin(), pairs.end(), notify->atom);
        const qsizetype i = (found - pairs.begin()) / 2;
        if (notify->state != XCB_PROPERTY_NEW_VALUE || found == pairs.end() || !incr[i])
            continue;
        const auto chunk = connection->property(window, notify->atom, 1u << 26, true);
        SelectionRead &read = result.reads[i];
        if (!chunk || chunk->bytes.isEmpty()) {
            read.complete = chunk.has_value();
            incr[i] = false;
            continue;
        }
        if (read.chunks.empty())
            read.type = connection->atomNames({chunk->type}).front();
        read.chunks.push_back(chunk->bytes.size());
        read.bytes += chunk->bytes;
        until = deadline();
    }
    return result;
}

class X11SelectionServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = X11SelectionServer::create(m_options);
        ASSERT_TRUE(m_server);
    }

    // Puts `formats` on the clipboard, as a write of Quorin's does.
    void put(X11ClipboardMapping::ClipboardFormats formats)
    {
        auto data = std::make_unique<X11ClipboardData>(std::move(formats));
        m_server->offer(QClipboard::Clipboard, data.get());
        QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
    }

    // Puts a file list still being made, as a paste whose key went before its
    // read ended writes one: its formats come from `made` (started), and what
    // is made of them shows where the returned progress shows it.
    std::shared_ptr<PasteboardFormatsInProgress>
    putFileListBeingMade(QPromise<std::optional<X11ClipboardMapping::ClipboardFormats>> &made)
    {
        made.start();
        auto shown = std::make_shared<PasteboardFormatsInProgress>();
        auto data = std::make_unique<X11ClipboardData>(
            X11ClipboardMapping::outlineFormats({QString(PasteboardTypeID::fileURL)}), made.future(), shown);
        m_server->offer(QClipboard::Clipboard, data.get());
        QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
        return shown;
    }

    // Reads each target at once, each reader on a thread and a connection of
    // its own; once all are answered the GUI thread handles no event until
    // the last byte has come.
    std::vector<SelectionRead> readAtOnce(const QList<QByteArray> &targets, quint32 time = 0)
    {
        std::list<std::atomic<bool>> answered;
        std::vector<QFuture<SelectionRead>> reads;
        for (const QByteArray &target : targets) {
            std::atomic<bool> &flag = answered.emplace_back(false);
            reads.push_back(
                QtConcurrent::run([target, &flag, time] { return readSelection(target, flag, "CLIPBOARD", time); }));
        }
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(answered.begin(), answered.end(), [](const std::atomic<bool> &a) { return a.load(); });
        }));
        std::vector<SelectionRead> results;
        for (QFuture<SelectionRead> &read : reads)
            results.push_back(read.result());
        return results;
    }

    X11SelectionServer::Options m_options{.displayName = {},
                                          .largeBytes = 1 << 20,
                                          .chunkBytes = chunkBytes,
                                          .stallTimeout = std::chrono::minutes(1),
                                          .maxTransfers = 6,
                                          .maxTransfersPerClient = 3,
                                          .laterTimeout = std::chrono::seconds(10),
                                          .onFailure = [this](const QString &why) { told << why; },
                                          .onWaiting = [this] { ++waiting; }};
    // What onFailure was told, in order.
    QStringList told;
    // How many requests began to wait for formats still being made.
    int waiting = 0;
    std::unique_ptr<X11SelectionServer> m_server;
};

// Served whole, in chunks of `chunkBytes` at most, typed `type`.
void expectWhole(const SelectionRead &read, const QByteArray &bytes, const QByteArray &type)
{
    EXPECT_FALSE(read.refused);
    EXPECT_EQ(read.answerType, "INCR");
    EXPECT_TRUE(read.complete);
    EXPECT_GT(read.chunks.size(), 1u);
    for (const qsizetype chunk : read.chunks)
        EXPECT_LE(chunk, chunkBytes);
    EXPECT_EQ(read.bytes.size(), bytes.size());
    EXPECT_TRUE(read.bytes == bytes);
    EXPECT_EQ(read.type, type);
}

TEST_F(X11SelectionServerTest, ManyReadersGetALargeTextWholeWhileTheGuiThreadWaits)
{
    const QString text = latin1Text(2'000'000);
    put({text, {}, {}});
    const QList<QByteArray> targets{"UTF8_STRING", "UTF8_STRING", "text/plain", "STRING", "TEXT", "STRING"};
    const std::vector<SelectionRead> reads = readAtOnce(targets);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i].constData());
        const bool latin1 = targets[i] == "STRING" || targets[i] == "TEXT";
        expectWhole(reads[i], latin1 ? text.toLatin1() : text.toUtf8(), latin1 ? "STRING" : targets[i]);
    }
}

TEST_F(X11SelectionServerTest, STRINGAndTEXTAreTheTextInLatin1OrRefusedWhenItHasNone)
{
    // A list's text, its entries one a line.
    X11ClipboardMapping::ClipboardFormats list;
    QByteArray uris;
    QByteArray entries;
    for (int i = 0; i < 100'000; ++i) {
        const QByteArray uri = "file:///tmp/folder/file-" + QByteArray::number(i) + ".txt";
        uris += uri + "\r\n";
        entries += (i > 0 ? "\n" : "") + uri;
    }
    list.formats.append({QStringLiteral("text/uri-list"), uris});
    // The same with its text made with it.
    X11ClipboardMapping::ClipboardFormats listWithText = list;
    listWithText.listText = entries;
    const QString euros = latin1Text(2'000'000) + QStringLiteral("5 €");

    struct Case {
        const char *what;
        X11ClipboardMapping::ClipboardFormats formats;
        std::optional<QByteArray> latin1;
        QByteArray utf8;
    };
    const Case cases[] = {
        {"a file list", list, entries, entries},
        {"a file list with its text", listWithText, entries, entries},
        {"a text with a character beyond Latin-1", {euros, {}, {}}, std::nullopt, euros.toUtf8()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put(c.formats);
        const std::vector<SelectionRead> reads = readAtOnce({"STRING", "TEXT", "UTF8_STRING"});
        for (int i : {0, 1}) {
            if (c.latin1)
                expectWhole(reads[i], *c.latin1, "STRING");
            else
                EXPECT_TRUE(reads[i].refused);
        }
        expectWhole(reads[2], c.utf8, "UTF8_STRING");
    }
}

TEST_F(X11SelectionServerTest, ALargeTargetInsideMultipleIsServedInChunksAndTheOthersAsAsked)
{
    const QString text = latin1Text(2'000'000);
    const QByteArray html = "<p>small</p>";
    put({text, {{QStringLiteral("text/html"), html}}, {}});
    std::atomic<bool> answered = false;
    QFuture<MultipleRead> reading = QtConcurrent::run([&] {
        return readMultiple({"UTF8_STRING", "text/html", "STRING", "image/png"}, answered);
    });
    ASSERT_TRUE(waitUntil([&] { return answered.load(); }));
    // From here on the GUI thread handles no event.
    const MultipleRead read = reading.result();
    ASSERT_FALSE(read.refused);
    EXPECT_EQ(read.served, (std::vector<bool>{true, true, true, false}));
    expectWhole(read.reads[0], text.toUtf8(), "UTF8_STRING");
    EXPECT_EQ(read.reads[1].bytes, html);
    EXPECT_EQ(read.reads[1].type, "text/html");
    expectWhole(read.reads[2], text.toLatin1(), "STRING");
}

// Formats still being made (a paste whose key went before its read ended):
// TARGETS is answered at once, a request for one of them once they are made,
// and refused when they end with nothing or take longer than the bound.
TEST_F(X11SelectionServerTest, FormatsStillBeingMadeAreServedOnceMadeOrRefused)
{
    m_options.laterTimeout = std::chrono::seconds(2);
    m_server = X11SelectionServer::create(m_options);
    ASSERT_TRUE(m_server);
    enum class End { made, nothing, never };
    const struct {
        const char *what;
        End end;
    } cases[] = {{"made", End::made}, {"ending with nothing", End::nothing}, {"taking too long", End::never}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QPromise<std::optional<X11ClipboardMapping::ClipboardFormats>> made;
        made.start();
        auto data = std::make_unique<X11ClipboardData>(
            X11ClipboardMapping::outlineFormats({QString(PasteboardTypeID::plainText)}), made.future(), nullptr);
        m_server->offer(QClipboard::Clipboard, data.get());
        QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);

        std::atomic<bool> textAnswered = false;
        std::atomic<bool> targetsAnswered = false;
        const int waitingBefore = waiting;
        QFuture<SelectionRead> text = QtConcurrent::run([&] { return readSelection("UTF8_STRING", textAnswered); });
        QFuture<SelectionRead> targets = QtConcurrent::run([&] { return readSelection("TARGETS", targetsAnswered); });
        ASSERT_TRUE(waitUntil([&] { return targetsAnswered.load() && waiting > waitingBefore; }));
        EXPECT_FALSE(targets.result().refused);
        EXPECT_FALSE(textAnswered.load()) << "waits for the formats";
        if (c.end == End::made)
            made.addResult(X11ClipboardMapping::ClipboardFormats{QStringLiteral("pasted"), {}, {}});
        else if (c.end == End::nothing)
            made.addResult(std::nullopt);
        if (c.end != End::never)
            made.finish();
        ASSERT_TRUE(waitUntil([&] { return textAnswered.load(); }));
        const SelectionRead read = text.result();
        if (c.end == End::made) {
            EXPECT_FALSE(read.refused);
            EXPECT_EQ(read.bytes, "pasted");
        } else {
            EXPECT_TRUE(read.refused);
        }
        // The paste that did not go through is told.
        const QStringList expected{c.end == End::made      ? QString()
                                   : c.end == End::nothing ? QStringLiteral("the item could not be read")
                                                           : QStringLiteral("reading the item took too long")};
        EXPECT_TRUE(waitUntil([&] { return told.size() == (c.end == End::made ? 0 : 1); }));
        EXPECT_EQ(told, c.end == End::made ? QStringList() : expected);
        told.clear();
        if (c.end == End::never)
            made.finish();
    }
}

// A file list still being read (a paste whose key went before its read
// ended): a reader of its text or its list is answered at once and gets the
// bytes as they are made, from what the formats show, then the rest of the
// whole formats; when the making fails part way, the transfer is given up
// unfinished, and so told. STRING, which needs the whole text, waits for it,
// and is refused when it does not come.
TEST_F(X11SelectionServerTest, AFileListStillBeingMadeIsServedAsItIsMadeAndAFailureIsTold)
{
    const QString fileType = QString(PasteboardTypeID::fileURL);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the making fails" : "the making ends");
        QPromise<std::optional<X11ClipboardMapping::ClipboardFormats>> made;
        const auto shown = putFileListBeingMade(made);

        X11ClipboardMapping::FormatsBuilder builder;
        builder.showWhileMaking(shown.get());
        QByteArray list;
        const auto addFiles = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const QByteArray file = "file:///tmp/made%20as%20read/" + QByteArray::number(i) + ".txt";
                builder.add(fileType, file);
                list += file + "\r\n";
            }
        };
        std::atomic<bool> answered = false;
        std::atomic<qsizetype> received = 0;
        QFuture<SelectionRead> reader =
            QtConcurrent::run([&] { return readSelection("text/uri-list", answered, "CLIPBOARD", 0, &received); });
        ASSERT_TRUE(waitUntil([&] { return answered.load(); })) << "answered before anything is made";

        addFiles(0, 20000);
        ASSERT_TRUE(waitUntil([&] { return received.load() > 0; })) << "bytes come while the list is made";
        std::atomic<bool> latin1Answered = false;
        QFuture<SelectionRead> latin1 = QtConcurrent::run([&] { return readSelection("STRING", latin1Answered); });
        if (fails) {
            shown->fail();
            made.addResult(std::nullopt);
            made.finish();
        } else {
            addFiles(20000, 40000);
            X11ClipboardMapping::ClipboardFormats whole =
                builder.take(X11ClipboardMapping::FormatsBuilder::Order::type);
            made.addResult(X11ClipboardMapping::marked(std::move(whole), QStringLiteral("org.quorin.Quorin")));
            made.finish();
        }
        // The requests are this thread's to take in.
        ASSERT_TRUE(waitUntil([&] { return reader.isFinished() && latin1.isFinished(); }));
        const SelectionRead read = reader.result();
        const SelectionRead text = latin1.result();
        if (fails) {
            EXPECT_FALSE(read.complete);
            EXPECT_LT(read.bytes.size(), list.size());
            EXPECT_TRUE(text.refused);
            EXPECT_TRUE(waitUntil([&] { return told.size() == 2; }));
            EXPECT_EQ(told, QStringList(2, QStringLiteral("the item could not be read")));
        } else {
            EXPECT_TRUE(read.complete);
            EXPECT_EQ(read.answerType, "INCR");
            EXPECT_GT(read.chunks.size(), 1u);
            EXPECT_TRUE(read.bytes == list);
            EXPECT_FALSE(text.refused);
            EXPECT_TRUE(text.bytes.startsWith("file:///tmp/made as read/0.txt\n")) << text.bytes.left(80).toStdString();
            QCoreApplication::processEvents();
            EXPECT_TRUE(told.isEmpty());
        }
        told.clear();
    }
}

// A paste whose reader gives up part way (a toolkit that waits a few seconds
// for the next chunk, on a loaded machine): the transfer ends once the reader
// has taken nothing for the stall time, and the paste that did not go through
// is told, whether the reader stopped while the list was made or after.
TEST_F(X11SelectionServerTest, APasteWhoseReaderStopsTakingItIsTold)
{
    m_options.stallTimeout = std::chrono::milliseconds(500);
    m_server = X11SelectionServer::create(m_options);
    ASSERT_TRUE(m_server);
    const QString fileType = QString(PasteboardTypeID::fileURL);
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the list made whole before the request" : "the list still being made");
        QPromise<std::optional<X11ClipboardMapping::ClipboardFormats>> made;
        const auto shown = putFileListBeingMade(made);

        X11ClipboardMapping::FormatsBuilder builder;
        builder.showWhileMaking(shown.get());
        for (int i = 0; i < 40000; ++i)
            builder.add(fileType, "file:///tmp/stopped%20reader/" + QByteArray::number(i) + ".txt");
        if (whole) {
            made.addResult(X11ClipboardMapping::marked(builder.take(X11ClipboardMapping::FormatsBuilder::Order::type),
                                                       QStringLiteral("org.quorin.Quorin")));
            made.finish();
        }
        // Answered with a transfer in chunks, and never read.
        Flood stopped("text/uri-list", 1);
        ASSERT_EQ(stopped.taken(), 1);
        EXPECT_TRUE(waitUntil([&] { return told.size() == 1; }));
        EXPECT_EQ(told, QStringList{QStringLiteral("the application pasted into stopped reading it")});
        told.clear();
        if (!whole)
            made.finish();
    }
}

TEST_F(X11SelectionServerTest, ARequestFromBeforeQuorinTookTheClipboardIsRefused)
{
    put({latin1Text(2'000'000), {}, {}});
    // When Quorin took it, as the clipboard tells.
    std::atomic<bool> answered = false;
    QFuture<SelectionRead> timestamp = QtConcurrent::run([&] { return readSelection("TIMESTAMP", answered); });
    ASSERT_TRUE(waitUntil([&] { return timestamp.isFinished(); }));
    ASSERT_EQ(timestamp.result().bytes.size(), 4);
    quint32 taken = 0;
    std::memcpy(&taken, timestamp.result().bytes.constData(), sizeof(taken));
    ASSERT_GT(taken, 1u);

    struct Case {
        const char *what;
        quint32 time;
        bool served;
    };
    const Case cases[] = {
        {"a moment before", taken - 1, false},
        {"at that moment", taken, true},
        {"at the current time", XCB_CURRENT_TIME, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SelectionRead read = readAtOnce({"UTF8_STRING"}, c.time).front();
        EXPECT_TRUE(read.answered);
        EXPECT_EQ(read.refused, !c.served);
        EXPECT_EQ(read.complete, c.served);
    }
}

TEST_F(X11SelectionServerTest, AClientThatAsksAndNeverReadsHoldsItsShareAndOneCopy)
{
    const QString text = latin1Text(4'000'000);
    const QByteArray utf8 = text.toUtf8();
    put({text, {}, {}});
    const qint64 before = residentBytes();
    auto first = std::make_unique<Flood>("UTF8_STRING", 10);
    EXPECT_EQ(first->taken(), 3) << "a client's share";
    Flood second("UTF8_STRING", 10);
    EXPECT_EQ(second.taken(), 3) << "what is left of all";
    // The text's UTF-8, made once for all of them.
    EXPECT_LT(residentBytes() - before, 2 * utf8.size());

    // Another reader finds no room, until a client that holds some goes.
    EXPECT_TRUE(readAtOnce({"UTF8_STRING"}).front().refused);
    first.reset();
    expectWhole(readAtOnce({"UTF8_STRING"}).front(), utf8, "UTF8_STRING");
}

} // namespace
} // namespace quorin
