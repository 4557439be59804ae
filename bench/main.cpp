// The suite's entry point: the library's own, with a shorter default minimum time per benchmark (0.25 s instead of
// 0.5 s), so that the whole suite stays short enough to run often. A --benchmark_min_time given on the command
// line comes later and wins; benchmarks that set their own time or iteration count keep it.
#include <benchmark/benchmark.h>

#include <vector>

int main(int argc, char** argv) {
    char szDefaultMinTime[] = "--benchmark_min_time=0.25";
    std::vector<char*> vArgs(argv, argv + argc);
    vArgs.insert(vArgs.begin() + (argc > 0 ? 1 : 0), szDefaultMinTime);
    vArgs.push_back(nullptr);
    int nArgs = static_cast<int>(vArgs.size()) - 1;
    benchmark::Initialize(&nArgs, vArgs.data());
    if (benchmark::ReportUnrecognizedArguments(nArgs, vArgs.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
