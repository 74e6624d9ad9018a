#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

namespace quorin::bench {

// The main() of a benchmark program over widgets: off screen unless a display
// is named, then every benchmark of the program, in an `Application`.
template<typename Application = QApplication>
int runWidgetBenchmarks(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quorin::bench
