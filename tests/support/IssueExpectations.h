#pragma once

#include "Dependencies/IssueReporter.h"

#include <QStringList>

#include <mutex>
#include <vector>

namespace quorin::testing {

// While alive, issue reports are recorded here instead of failing the running
// test. Outside such a scope every report is a test failure.
class ExpectIssues {
public:
    ExpectIssues();
    ~ExpectIssues();
    ExpectIssues(const ExpectIssues &) = delete;
    ExpectIssues &operator=(const ExpectIssues &) = delete;

    std::vector<IssueReport> reports() const;
    QStringList names() const;
    void clear();

    // Called by the test program's issue handler.
    static bool record(const IssueReport &report);

private:
    mutable std::mutex m_mutex;
    std::vector<IssueReport> m_reports;
    ExpectIssues *m_outer = nullptr;
};

// Installs the handler that fails a test on an unexpected report.
void installIssueHandler();

} // namespace quorin::testing
