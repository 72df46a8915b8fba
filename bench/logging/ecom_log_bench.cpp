// Lines per second of the ECOM log path - a DTC_Logger over the log file connection, time stamp
// with date and milliseconds, flushed after every line - beside spdlog writing the same lines with
// a flush after each, and as the floor the best simple code for the same lines: the clock read
// for every line, its date and time formatted once per second (as a logger may cache it) and its
// milliseconds per line, one fprintf and a fflush. Every row writes a real file in a temporary
// folder.
#include <chrono>
#include <cstdio>
#include <ctime>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "logging/dtc_logger.h"
#include "logging/io_connection_logfile.h"
#include "support/ratio_report.h"
#include "support/temp_dir.h"

using namespace ZK_CORE::DTC;

namespace {

constexpr const char* kFormat = "RPCENV_Send_Port( to_id = 0x%x) called\n";

void EcomLogger(benchmark::State& state) {
    k2test::TempDir dir;
    IOConnectionLogfile connection(nullptr, nullptr, ZK_CORE::uLogger::kDateTime);
    DTC_Logger logger(&connection, 1024);
    logger.open(dir.file("ecom.log").c_str(), 0xFFFFFFFFu);
    logger.setEnabled(true);
    logger.setMask(3);
    unsigned port = 0;
    for (auto _ : state) benchmark::DoNotOptimize(logger.logMessage(kFormat, port++ & 0xFF));
    state.SetItemsProcessed(state.iterations());
}

void Spdlog(benchmark::State& state) {
    k2test::TempDir dir;
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir.file("spd.log"), true);
    spdlog::logger logger("bench", sink);
    logger.set_pattern("%L     %m/%d/%y %H:%M:%S:%e | %v");
    logger.flush_on(spdlog::level::trace);
    unsigned port = 0;
    for (auto _ : state) logger.info("RPCENV_Send_Port( to_id = {:#x}) called", port++ & 0xFF);
    state.SetItemsProcessed(state.iterations());
}

void FprintfFloor(benchmark::State& state) {
    k2test::TempDir dir;
    std::FILE* file = std::fopen(dir.file("floor.log").c_str(), "w");
    unsigned port = 0;
    char stamp[32] = "";
    std::time_t stampSecond = -1;
    for (auto _ : state) {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const std::time_t second = system_clock::to_time_t(now);
        if (second != stampSecond) {
            std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S", std::localtime(&second));
            stampSecond = second;
        }
        const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
        std::fprintf(file, "M     %s:%03d | RPCENV_Send_Port( to_id = 0x%x) called\n", stamp,
                     static_cast<int>(millis), port++ & 0xFF);
        std::fflush(file);
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(EcomLogger);
BENCHMARK(Spdlog);
BENCHMARK(FprintfFloor);

int main(int argc, char** argv) {
    return k2bench::runWithRatios(
        argc, argv,
        {{"EcomLogger", "Spdlog"}, {"EcomLogger", "FprintfFloor"}, {"Spdlog", "FprintfFloor"}});
}
