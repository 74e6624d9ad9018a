/*
 * Routes issue reports from IssueReporter to the innermost live ExpectIssues scope, or turns each
 * report into a gtest failure when no scope is alive.
 */
#include "support/IssueExpectations.h"

#include <gtest/gtest.h>

namespace quorin::testing {

namespace {

std::mutex activeMutex;
ExpectIssues *active = nullptr;

} // namespace

ExpectIssues::ExpectIssues()
{
    const std::lock_guard lock(activeMutex);
    // Scopes nest as a stack: each one remembers the scope it hides and restores it when
    // destroyed, so scopes must end in the reverse order of their creation.
    m_outer = std::exchange(active, this);
}

ExpectIssues::~ExpectIssues()
{
    const std::lock_guard lock(activeMutex);
    active = m_outer;
}

std::vector<IssueReport> ExpectIssues::reports() const
{
    const std::lock_guard lock(m_mutex);
    return m_reports;
}

QStringList ExpectIssues::names() const
{
    QStringList names;
    for (const auto &report : reports())
        names << report.name;
    return names;
}

void ExpectIssues::clear()
{
    const std::lock_guard lock(m_mutex);
    m_reports.clear();
}

bool ExpectIssues::record(const IssueReport &report)
{
    // The global lock stays held while appending, so the scope cannot be destroyed between the
    // null check and the push.
    const std::lock_guard lock(activeMutex);
    if (!active)
        return false;
    const std::lock_guard inner(active->m_mutex);
    active->m_reports.push_back(report);
    return true;
}

void installIssueHandler()
{
    IssueReporter::setHandler([](const IssueReport &report) {
        // A false result means no scope is alive, so the report fails the running test, naming its
        // arguments and where it was declared.
        if (!ExpectIssues::record(report)) {
            ADD_FAILURE() << "Unexpected issue report: " << report.name.toStdString() << "("
                          << report.arguments.join(QStringLiteral(", ")).toStdString() << ") declared at "
                          << report.file.toStdString() << ":" << report.line;
        }
    });
}

} // namespace quorin::testing
