#pragma once

#include <QDebug>
#include <QString>
#include <QStringList>

#include <functional>
#include <source_location>

namespace quorin {

// One call of an operation that has no implementation in the current context
// (a placeholder service operation): "ClipboardRepository.search", where the
// placeholder was declared, and the arguments of the call.
struct IssueReport {
    QString name;
    QString file;
    int line = 0;
    QStringList arguments;

    friend bool operator==(const IssueReport &, const IssueReport &) = default;
};

// Receives the reports of placeholder operations. Reporting never stops the
// program: by default a report is logged as a warning; tests install a handler
// that fails on reports they did not expect. Safe from any thread.
class IssueReporter {
public:
    using Handler = std::function<void(const IssueReport &)>;

    static void report(const IssueReport &report);
    // Installs `handler` (an empty one restores the default) and returns the
    // previous handler.
    static Handler setHandler(Handler handler);
};

// How an argument of a reported call is written: through QDebug when the type
// supports it, else as a short marker.
template<typename T>
QString describeIssueArgument(const T &value)
{
    if constexpr (requires(QDebug debug, const T &v) { debug << v; }) {
        QString text;
        QDebug(&text).noquote().nospace() << value;
        return text;
    } else {
        return QStringLiteral("<value>");
    }
}

// A placeholder operation: reports `name` with the call's arguments, then
// completes with `result()` (which may also throw a fixed error).
template<typename Result, typename... Args, typename MakeResult>
std::function<Result(Args...)> placeholderOperation(const char *name, MakeResult makeResult,
                                                    std::source_location where = std::source_location::current())
{
    return [name, makeResult, file = QString::fromUtf8(where.file_name()),
            line = int(where.line())](Args... args) -> Result {
        IssueReporter::report({QString::fromUtf8(name), file, line, QStringList{describeIssueArgument(args)...}});
        return makeResult();
    };
}

} // namespace quorin
