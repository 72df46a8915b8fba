// kestrel2-mksamples: writes the sample files that lie next to the driver (docs/samples.md).
//   kestrel2-mksamples --out DIR [--firmware-size BYTES] [--module-size BYTES]   (DIR is made)
//   kestrel2-mksamples --custom-fpga FILE [--fpga-size BYTES]
// The build runs the first form into its output folder; larger variants and custom FPGA images
// are for benchmarks and tests. Exit status 0 done, 1 a file could not be written, 2 bad usage.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "firmware_image.h"
#include "fpga_image.h"
#include "probesvc_module.h"
#include "sample_bytes.h"

#include <CLI/CLI.hpp>

namespace {

using namespace k2samples;

// Larger files are of no use and would need more care with 32-bit sizes.
constexpr uint32_t kMaximumSize = 64u << 20;

struct options {
    std::string out;
    uint32_t firmwareSize = 0;
    uint32_t moduleSize = 0;
    std::string customFpga;
    uint32_t fpgaSize = kFpgaPayloadSize;
};

bool write(const std::string& path, const std::string& bytes) {
    if (writeFile(path, bytes)) return true;
    std::cerr << "kestrel2-mksamples: cannot write " << path << '\n';
    return false;
}

int writeSamples(const options& o) {
    // The folder is made when missing, with any folders above it.
    std::error_code failed;
    std::filesystem::create_directories(o.out, failed);
    if (failed) {
        std::cerr << "kestrel2-mksamples: cannot create " << o.out << ": " << failed.message()
                  << '\n';
        return 1;
    }
    struct sample {
        const char* name;
        std::string bytes;
    };
    const std::vector<sample> samples = {
        {"kestrel2.out", firmwareImage(o.firmwareSize)},
        {"probesvcv2.out", probesvcModule(o.moduleSize)},
        {"dtc_top.jbc", fpgaImage(fpga_kind::standard, o.fpgaSize)},
        {"dtc_top_legacy.jbc", fpgaImage(fpga_kind::legacy, o.fpgaSize)},
        {"kestrel2pro.xsvf", fpgaImage(fpga_kind::professional, o.fpgaSize)},
    };
    for (const sample& s : samples)
        if (!write(o.out + "/" + s.name, s.bytes)) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    CLI::App app{"kestrel2-mksamples: write the KESTREL2 sample firmware, module and FPGA images"};
    auto* out = app.add_option("--out", o.out,
                               "Folder to write the five sample files into (made when missing)");
    auto* custom = app.add_option("--custom-fpga", o.customFpga,
                                  "Write only a custom FPGA image (kind 0) to this file");
    out->excludes(custom);
    custom->excludes(out);
    app.add_option("--firmware-size", o.firmwareSize,
                   "Grow kestrel2.out to at least this many bytes")
        ->check(CLI::Range(0u, kMaximumSize))
        ->excludes(custom);
    app.add_option("--module-size", o.moduleSize, "Grow probesvcv2.out to at least this many bytes")
        ->check(CLI::Range(0u, kMaximumSize))
        ->excludes(custom);
    app.add_option("--fpga-size", o.fpgaSize, "Payload bytes of each FPGA image")
        ->check(CLI::Range(0u, kMaximumSize));
    try {
        app.parse(argc, argv);
        if (o.out.empty() && o.customFpga.empty())
            throw CLI::RequiredError("--out or --custom-fpga");
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (!o.customFpga.empty())
        return write(o.customFpga, fpgaImage(fpga_kind::custom, o.fpgaSize)) ? 0 : 1;
    return writeSamples(o);
}
