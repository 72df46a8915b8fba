// Board bring-up: which kind of board the emulator has (standard or professional, from the DTC's
// "productClass") and which FPGA image it takes (from "boardRev" and "_fpgaImageName"), and the
// staging and programming of that image from the module directory. Both go through the DTC's
// configuration service on the shared configuration connection of the emulator's url (its
// connection text). No exception leaves these functions. One thread.
#pragma once

#include <string>

namespace ZK_CORE::DTC {

constexpr int kStandardBoard = 1;
constexpr int kProfessionalBoard = 2;

// 2 when `productClass` contains "HAWKX" (case-sensitive), else 1.
int boardKindOf(const std::string& productClass);

// The FPGA image of a board: "kestrel2pro.xsvf" for the professional board; otherwise
// "dtc_top.jbc", "dtc_top_legacy.jbc" for board revision "1", and for a revision at or after "2"
// in text order the `fpgaImageName` when one is given and it is not "none".
std::string chooseFpgaImage(int boardKind, const std::string& boardRev,
                            const std::string* fpgaImageName);

// Whether `name` names a file in the module directory itself: not empty, not "." or "..", and
// without a path separator. Image names read from the DTC must be.
bool isPlainFileName(const std::string& name);

struct BoardFacts {
    int kind = kStandardBoard;
    std::string boardRev;  // empty when not read
    // "professional", "standard rev <boardRev>", or "standard" without a revision.
    std::string description() const;
};

// The board kind and revision from one read of the DTC's variables; a DTC that cannot be
// reached, or variables that are missing, give the standard board (and no revision).
BoardFacts readBoardFacts(const std::string& url);
// readBoardFacts(url).kind.
int getBoardKind(const std::string& url);

// Stages the board's FPGA image on the DTC and programs it. True when both were done (the image's
// name then in `programmed`, when given). False without a message when the variables cannot be
// read; false after printing "Failed to program FPGA (<local path>)" when the image name from the
// DTC is not a plain file name or the copy or the programming fails.
bool programBoardFpga(const std::string& url, std::string* programmed = nullptr);

}  // namespace ZK_CORE::DTC
