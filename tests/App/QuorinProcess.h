#pragma once

#include "support/X11TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

// The real program on an X display of its own, with temporary XDG folders,
// and what the end-to-end tests read of the display.
namespace quorin::testing {

// Longer than the monitor's 0.5 s between two looks at the clipboard.
constexpr int copySpacingMs = 700;
// Generous: text recognition on a loaded machine takes its time.
constexpr auto enrichmentDeadline = 120s;

class Quorin {
public:
    // `dataHome`: XDG_DATA_HOME; the temporary folder's own when empty.
    // `preferences`: the preferences file's text, when given.
    // `launcher`: a command and its arguments that run the program (given as
    // their last argument), e.g. in a namespace of its own. `environment`:
    // variables set last (HOME, DISPLAY, XDG_CONFIG_HOME, ...).
    explicit Quorin(const QString &dataHome = {}, const QByteArray &preferences = {}, const QStringList &launcher = {},
                    const QList<std::pair<QString, QString>> &environmentOverrides = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"data", "config", "cache"})
            QDir(m_home.path()).mkpath(QLatin1String(name));
        if (!preferences.isEmpty()) {
            QDir(m_home.path()).mkpath(QStringLiteral("config/Quorin"));
            QFile file(m_home.filePath(QStringLiteral("config/Quorin/Quorin.conf")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(preferences);
        }
        m_dataHome = dataHome.isEmpty() ? m_home.filePath("data") : dataHome;
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath("cache"));
        // Ignored copies are logged at debug level.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("org.quorin.Quorin.capture.debug=true"));
        for (const auto &[name, value] : environmentOverrides) {
            environment.insert(name, value);
            if (name == QLatin1StringView("XDG_DATA_HOME"))
                m_dataHome = value;
        }
        m_process.setProcessEnvironment(environment);
        if (launcher.isEmpty())
            m_process.start(QStringLiteral(QUORIN_PROGRAM), {});
        else
            m_process.start(launcher.first(), launcher.mid(1) << QStringLiteral(QUORIN_PROGRAM));
        m_process.waitForStarted();
    }
    ~Quorin()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(30000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    QString databasePath() const { return m_dataHome + QStringLiteral("/Quorin/Quorin.sqlite"); }
    QString folder(const QString &name) const { return m_home.filePath(name); }

    // The first value of the query's first row; nothing while the database
    // cannot be read yet.
    std::optional<QString> query(const QString &sql) const
    {
        if (!QFile::exists(databasePath()))
            return std::nullopt;
        const std::optional<QByteArray> output = runTool(
            QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), databasePath(), sql});
        if (!output)
            return std::nullopt;
        return QString::fromUtf8(*output).trimmed();
    }
    bool waitForQuery(const QString &sql, const QString &expected)
    {
        return waitUntil([&] { return query(sql) == expected; }, enrichmentDeadline);
    }

    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    bool waitForLog(const QString &text)
    {
        return waitUntil([&] { return log().contains(text) || m_process.state() == QProcess::NotRunning; })
               && log().contains(text);
    }

    bool waitForExit()
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; });
    }
    // SIGTERM, as when the session ends.
    void terminate() { m_process.terminate(); }
    // SIGKILL: the program gets no chance to clean up.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QTemporaryDir m_home;
    QString m_dataHome;
    QProcess m_process;
    QString m_log;
};

// Offers `arguments` on the clipboard (the helper keeps serving them until
// the next copy takes the clipboard) after the spacing between copies.
inline std::unique_ptr<HelperProcess> copy(const QStringList &arguments)
{
    QTest::qWait(copySpacingMs);
    auto owner = std::make_unique<HelperProcess>(clipboardOwnerProgram(), arguments);
    EXPECT_TRUE(owner->waitForLine(QStringLiteral("ready"))) << owner->errorOutput().toStdString();
    return owner;
}

// Xvfb on a free display, which it prints when ready, in `display`; nothing
// when it did not start. Killed when the result goes.
inline std::unique_ptr<HelperProcess> startDisplay(QString &display)
{
    auto server = std::make_unique<HelperProcess>(
        QStringLiteral("Xvfb"),
        QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const std::optional<QString> number = server->waitForLine(QString());
    if (!number || number->trimmed().isEmpty())
        return nullptr;
    display = QLatin1Char(':') + number->trimmed();
    return server;
}

// A system tray (trayer) along the top edge of the screen; killed when the
// result goes.
inline HelperProcess startTray()
{
    return HelperProcess(QStringLiteral("trayer"),
                         {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"),
                          QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120")});
}

// The window id of the tray's panel, once trayer shows it.
inline std::optional<QString> trayPanel()
{
    const QStringList found = searchWindows({QStringLiteral("--name"), QStringLiteral("^panel$")});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// The window of Quorin's icon in the tray's panel; nothing until it is docked.
inline std::optional<QString> trayIconWindow(const QString &panel)
{
    const std::optional<QByteArray> tree =
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), panel});
    if (!tree)
        return std::nullopt;
    for (const QByteArray &line : tree->split('\n')) {
        if (line.contains(R"(("quorin" "Quorin"))"))
            return QString::fromLatin1(line.trimmed().split(' ').first());
    }
    return std::nullopt;
}

inline bool trayHoldsQuorin(const QString &panel)
{
    return trayIconWindow(panel).has_value();
}

// The visible windows titled `title`, by id.
inline QStringList visibleWindows(const QString &title)
{
    return searchWindows(
        {QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
}

// A window's frame on the screen, as xdotool reports it.
inline std::optional<QRect> windowGeometry(const QString &window)
{
    const std::optional<QByteArray> output =
        runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
    if (!output)
        return std::nullopt;
    // "  Position: X,Y (screen: 0)" and "  Geometry: WxH".
    const QString text = QString::fromLatin1(*output);
    const QRegularExpressionMatch position =
        QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(text);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(text);
    if (!position.hasMatch() || !size.hasMatch())
        return std::nullopt;
    return QRect(position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
                 size.captured(2).toInt());
}

// Whether a window's icon (_NET_WM_ICON) shows Quorin's: opaque pixels of the
// brand blue tile, 0xFF0A84FF, among its ARGB values.
inline bool windowShowsQuorinsIcon(const QString &window)
{
    const std::optional<QByteArray> icon = runTool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"),
                                  QStringLiteral("32c"), QStringLiteral(" = $0+\n"), QStringLiteral("_NET_WM_ICON")});
    return icon && icon->contains(" " + QByteArray::number(0xff0a84ffu) + ",");
}

inline std::optional<QString> activeWindow()
{
    const std::optional<QByteArray> found = runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    if (!found)
        return std::nullopt;
    return QString::fromLatin1(found->trimmed());
}

// The screen as the X server shows it.
inline QImage screenshot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Saves the screen for a failure message, in a new private folder under the
// temporary folder that outlives the test: the message names the file.
inline std::string savedScreen(const QString &name)
{
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quorin-screen-XXXXXX")));
    if (!folder.isValid())
        return "the screen could not be saved: " + folder.errorString().toStdString();
    folder.setAutoRemove(false);
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!screenshot().save(path))
        return "the screen could not be saved in " + path.toStdString();
    return "the screen: " + path.toStdString();
}

// The top left of a uniform `edge` × `edge` block of `color` (each channel
// within `tolerance`) in `area` of `image`, the leftmost first.
inline std::optional<QPoint> findBlock(const QImage &image, const QRect &area, QColor color, int edge, int tolerance)
{
    const QRect bounds = area.intersected(image.rect());
    const int width = bounds.width();
    const int height = bounds.height();
    // Summed counts of matching pixels.
    std::vector<int> sums(size_t(width + 1) * size_t(height + 1), 0);
    const auto at = [&](int x, int y) -> int & { return sums[size_t(y) * size_t(width + 1) + size_t(x)]; };
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(bounds.top() + y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[bounds.left() + x];
            const bool match = qAbs(qRed(pixel) - color.red()) <= tolerance
                               && qAbs(qGreen(pixel) - color.green()) <= tolerance
                               && qAbs(qBlue(pixel) - color.blue()) <= tolerance;
            at(x + 1, y + 1) = int(match) + at(x, y + 1) + at(x + 1, y) - at(x, y);
        }
    }
    for (int x = 0; x + edge <= width; ++x) {
        for (int y = 0; y + edge <= height; ++y) {
            if (at(x + edge, y + edge) - at(x, y + edge) - at(x + edge, y) + at(x, y) == edge * edge)
                return bounds.topLeft() + QPoint(x, y);
        }
    }
    return std::nullopt;
}

} // namespace quorin::testing
