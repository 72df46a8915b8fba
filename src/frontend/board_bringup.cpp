// Board kind and FPGA programming (see board_bringup.h).
#include "frontend/board_bringup.h"

#include <cstdio>
#include <stdexcept>

#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "frontend/bringup_report.h"
#include "frontend/module_directory.h"
#include "platform/platform.h"

namespace ZK_CORE::DTC {
namespace {

// Copies the image to the DTC's staging directory and programs it from there; throws what the
// configuration client throws.
void stageAndProgram(const std::string& url, const std::string& localPath,
                     const std::string& image) {
    CONF::Manager manager(url);
    reportStepStarted(BringupStep::FpgaStage, image);
    try {
        manager.download(localPath.c_str(), image.c_str());
    } catch (...) {
        reportStepEnded(BringupStep::FpgaStage, false, image);
        throw;
    }
    reportStepEnded(BringupStep::FpgaStage, true, image);
    reportStepStarted(BringupStep::FpgaProgram, image);
    try {
        manager.programFpga(image.c_str(), false);
    } catch (...) {
        reportStepEnded(BringupStep::FpgaProgram, false, image);
        throw;
    }
    reportStepEnded(BringupStep::FpgaProgram, true, image);
}

}  // namespace

int boardKindOf(const std::string& productClass) {
    return productClass.find("HAWKX") != std::string::npos ? kProfessionalBoard : kStandardBoard;
}

std::string chooseFpgaImage(int boardKind, const std::string& boardRev,
                            const std::string* fpgaImageName) {
    if (boardKind == kProfessionalBoard) return "kestrel2pro.xsvf";
    std::string image = "dtc_top.jbc";
    if (boardRev == "1") image = "dtc_top_legacy.jbc";
    // A plain text comparison: "10" comes before "2".
    if (std::string("2") <= boardRev && fpgaImageName && *fpgaImageName != "none") {
        image = *fpgaImageName;
    }
    return image;
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\") + platform::kPathSeparator) == std::string::npos;
}

std::string BoardFacts::description() const {
    if (kind == kProfessionalBoard) return "professional";
    return boardRev.empty() ? "standard" : "standard rev " + boardRev;
}

BoardFacts readBoardFacts(const std::string& url) {
    BoardFacts facts;
    try {
        CONF::Vars vars(url);
        vars.read();
        try {
            facts.boardRev = vars.lookup("boardRev");
        } catch (...) {
            // the revision only describes the board; its kind comes from the product class
        }
        facts.kind = boardKindOf(vars.lookup("productClass"));
    } catch (...) {
        // an unreachable DTC, or one without a product class, is taken for the standard board
    }
    return facts;
}

int getBoardKind(const std::string& url) { return readBoardFacts(url).kind; }

bool programBoardFpga(const std::string& url, std::string* programmed) {
    try {
        CONF::Vars vars(url);
        std::string localPath = moduleDirectory() + platform::kPathSeparator;
        std::string boardRev;
        try {
            vars.read();
            boardRev = vars.lookup("boardRev");
        } catch (...) {
            return false;
        }
        const int kind = getBoardKind(url);
        std::string fpgaImageName;
        bool named = false;
        if (kind != kProfessionalBoard && std::string("2") <= boardRev) {
            try {
                fpgaImageName = vars.lookup("_fpgaImageName");
                named = true;
            } catch (...) {
                // no custom image: keep the one chosen by the revision
            }
        }
        const std::string image = chooseFpgaImage(kind, boardRev, named ? &fpgaImageName : nullptr);
        localPath += image;
        try {
            // The name comes from the DTC: it may name only a file of the module directory.
            if (!isPlainFileName(image)) throw std::runtime_error("not a plain file name");
            stageAndProgram(url, localPath, image);
        } catch (...) {
            std::printf("Failed to program FPGA (%s)\n", localPath.c_str());
            return false;
        }
        if (programmed) *programmed = image;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace ZK_CORE::DTC
