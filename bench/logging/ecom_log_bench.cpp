// Lines per second of the ECOM log path - a DTC_Logger over the log file connection, time stamp
// with date and milliseconds, flushed after every line - beside spdlog writing the same lines with
// a flush after each, and a plain fprintf + fflush loop as the floor. Every row writes a real file
// in a temporary folder.
#include <cstdio>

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
    for (auto _ : state) {
        std::fprintf(file, "M     12/22/26 16:10:22:000 | RPCENV_Send_Port( to_id = 0x%x) called\n",
                     port++ & 0xFF);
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
