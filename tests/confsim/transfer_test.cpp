// File transfer against the simulator: download in chunks with their open modes and the log's
// dots, upload byte for byte, checksum, and the staging folder that nothing leaves.
#include <filesystem>

#include "conf/conf_manager.h"
#include "confsim/confsim_fixture.h"
#include "confsim/package_builder.h"
#include "platform/environment.h"

using ZK_CORE::DTC::CONF::Manager;

namespace k2test {
namespace {

TEST_F(ConfSimTest, DownloadSendsChunksWithTheirModesAndLogsADotForEach) {
    start();
    const std::string bytes = patternBytes(70000);
    ASSERT_TRUE(writeFile(local("data.bin"), bytes));
    Manager manager(kUrl);
    ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", "true");
    testing::internal::CaptureStderr();
    manager.download(local("data.bin").c_str(), "C:\\images\\data.bin");
    const std::string log = testing::internal::GetCapturedStderr();

    const auto stores = events("store");
    ASSERT_EQ(stores.size(), 3u);
    const std::pair<int, const char*> expected[] = {{32768, "wb"}, {32768, "ab+"}, {4464, "ab+"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stores[i]["path"], "/tmp/data.bin");
        EXPECT_EQ(stores[i]["length"], expected[i].first);
        EXPECT_EQ(stores[i]["mode"], expected[i].second);
    }
    EXPECT_NE(log.find("downloading " + local("data.bin") + " to /tmp/data.bin...\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(readFile(staged("data.bin")), bytes);
}

TEST_F(ConfSimTest, DownloadOfAnEmptyFileSendsNothing) {
    start();
    ASSERT_TRUE(writeFile(local("empty.bin"), ""));
    // The file staged beforehand makes the effect visible: truncation comes with the "wb" of a
    // first chunk, and an empty source has no first chunk, so the old contents stay.
    ASSERT_TRUE(writeFile(staged("empty.bin"), "old contents"));
    Manager manager(kUrl);
    manager.download(local("empty.bin").c_str(), "empty.bin");
    EXPECT_TRUE(events("store").empty());
    EXPECT_EQ(readFile(staged("empty.bin")), "old contents");
}

TEST_F(ConfSimTest, UploadCopiesFilesByteForByte) {
    start();
    Manager manager(kUrl);
    const std::pair<std::size_t, std::vector<int>> cases[] = {
        {0, {0}}, {32768, {32768, 0}}, {70000, {32768, 32768, 4464}}};
    for (const auto& [size, counts] : cases) {
        const std::string name = "up" + std::to_string(size) + ".bin";
        const std::string bytes = patternBytes(size);
        ASSERT_TRUE(writeFile(staged(name), bytes));
        ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", "true");
        testing::internal::CaptureStderr();
        manager.upload(local(name).c_str(), ("D:\\dl\\" + name).c_str());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(fileExists(local(name))) << size;
        EXPECT_EQ(readFile(local(name)), bytes) << size;
        std::vector<int> seen;
        for (auto& fetch : events("fetch", {{"path", "/tmp/" + name}}))
            seen.push_back(fetch["count"].get<int>());
        EXPECT_EQ(seen, counts) << size;
        EXPECT_NE(log.find("uploaded " + std::to_string(size) + " bytes\n"), std::string::npos)
            << log;
    }
}

// Both the value handed to the caller and the one the simulator logged are compared with a CRC
// computed here by zlib, so an error on either side shows.
TEST_F(ConfSimTest, ChecksumIsTheCrc32OfTheFileAndItsPathIsSentUnchanged) {
    start();
    const std::string bytes = patternBytes(100000);
    ASSERT_TRUE(writeFile(staged("image.bin"), bytes));
    Manager manager(kUrl);
    EXPECT_EQ(manager.checksum("/tmp/image.bin"), zlibCrc32(bytes));
    EXPECT_EQ(events("checksum")[0]["crc32"].get<uint32_t>(), zlibCrc32(bytes));
    // Unlike the names given to download and upload, this path is not moved into /tmp/. The DTC
    // sees /opt/app and refuses it itself; the message joins the general text for code 14, the
    // step that failed and the DTC's own words.
    expectConfError([&] { manager.checksum("/opt/app"); }, 14,
                    "remote procedure call failed : failed while computing the checksum of "
                    "/opt/app on the DTC : checksum: /opt/app: not in /tmp/");
}

// Each refusal comes from the DTC and reaches the caller as code 14. The cases cover a link read
// through, a link written through, a bare ".." and a path that climbs out after starting with
// /tmp/.
TEST_F(ConfSimTest, NamesThatWouldLeaveTheStagingFolderAreRefused) {
    start();
    ASSERT_TRUE(writeFile(local("secret.txt"), "host secret"));
    ASSERT_TRUE(writeFile(local("payload.bin"), "payload"));
    // create_symlink does not make parent folders, so the staging folder has to exist first.
    std::filesystem::create_directories(staging());
    // The link's own name is harmless and stays within /tmp/; it is the target that lies outside,
    // so checking the name alone would let it pass.
    std::filesystem::create_symlink(local("secret.txt"), staged("link"));
    Manager manager(kUrl);

    expectConfError([&] { manager.upload(local("copy.txt").c_str(), "link"); }, 14,
                    "remote procedure call failed : failed while uploading a file from the DTC : "
                    "fetch: /tmp/link: is a link, not followed");
    // The refused upload leaves no local file behind, not even an empty one.
    EXPECT_FALSE(fileExists(local("copy.txt")));
    expectConfError([&] { manager.download(local("payload.bin").c_str(), "link"); }, 14,
                    "remote procedure call failed : failed while downloading a file to the DTC : "
                    "store: /tmp/link: is a link, not followed");
    // Had the store followed the link, its "wb" would have replaced this text with the payload.
    EXPECT_EQ(readFile(local("secret.txt")), "host secret");
    // With no separator to cut at, ".." stays whole and becomes /tmp/.. on the DTC.
    expectConfError([&] { manager.download(local("payload.bin").c_str(), ".."); }, 14,
                    "remote procedure call failed : failed while downloading a file to the DTC : "
                    "store: /tmp/..: leaves /tmp/");
    expectConfError([&] { manager.checksum("/tmp/../secret.txt"); }, 14,
                    "remote procedure call failed : failed while computing the checksum of "
                    "/tmp/../secret.txt on the DTC : checksum: /tmp/../secret.txt: leaves /tmp/");
    // The DTC also keeps the text of its last failure in the variable _error.
    EXPECT_EQ(sim().control("var get _error"), "ok checksum: /tmp/../secret.txt: leaves /tmp/");
}

}  // namespace
}  // namespace k2test

namespace k2test {
namespace {

// Only a regular file can be sent: a folder opens and reads nothing, and looked sent.
TEST_F(ConfSimTest, DownloadOfAFolderRaisesCode9) {
    start();
    const std::string folder = local("folder");
    std::filesystem::create_directory(folder);
    Manager manager(kUrl);
    expectConfError([&] { manager.download(folder.c_str(), "folder"); }, 9,
                    "invalid file : " + folder);
    // No store event means the folder was turned down before the first chunk went out.
    EXPECT_TRUE(events("store").empty());
}

// The end of an upload that fails at the flush or close (a full disk) is a failure with the
// local path, not "uploaded N bytes".
TEST_F(ConfSimTest, UploadThatCannotBeWrittenWholeRaisesCode9) {
    start();
    ASSERT_TRUE(writeFile(staged("small.bin"), "small"));
    Manager manager(kUrl);
    ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", "true");
    testing::internal::CaptureStderr();
    expectConfError([&] { manager.upload("/dev/full", "small.bin"); }, 9,
                    "invalid file : /dev/full");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("uploaded"), std::string::npos) << log;
}

// A transfer that fails after some chunks reports the DTC's text; what went before stays (the
// partial file on the DTC, the part of the local file written). The offset the host sends in
// each fetch is the one the DTC answered to the one before.
TEST_F(ConfSimTest, TransfersFailingAfterTheFirstChunk) {
    start();
    const std::string bytes = patternBytes(100000);
    ASSERT_TRUE(writeFile(local("out.bin"), bytes));
    ASSERT_TRUE(writeFile(staged("in.bin"), bytes));
    Manager manager(kUrl);
    int chunks = 0;
    // The progress callback runs between chunks, which makes it the place to arm the fault: after
    // the first report the next store fails, so exactly 32768 bytes stay on the DTC.
    manager.setProgress([&](uint64_t, uint64_t) {
        if (++chunks == 1) sim().control("fail 2 disk full");
    });
    expectConfError([&] { manager.download(local("out.bin").c_str(), "out.bin"); }, 14,
                    "remote procedure call failed : failed while downloading a file to the DTC : "
                    "disk full");
    EXPECT_EQ(readFile(staged("out.bin")), bytes.substr(0, 32768));

    // The new callback captures the same counter by reference, so it has to start from 0 again.
    chunks = 0;
    manager.setProgress([&](uint64_t, uint64_t) {
        // Armed after the second chunk, so 65536 bytes have arrived when the third fetch fails.
        if (++chunks == 2) sim().control("fail 8 bus error");
    });
    expectConfError([&] { manager.upload(local("back.bin").c_str(), "in.bin"); }, 14,
                    "remote procedure call failed : failed while uploading a file from the DTC : "
                    "bus error");
    EXPECT_EQ(readFile(local("back.bin")).size() % 32768, 0u) << "whole chunks only";
    EXPECT_EQ(readFile(local("back.bin")).substr(0, 65536), bytes.substr(0, 65536));

    // The fault stays armed until it is switched off, so this must come before the upload is tried
    // again.
    ASSERT_EQ(sim().control("fail off"), "ok");
    manager.setProgress(nullptr);
    manager.upload(local("back.bin").c_str(), "in.bin");
    std::vector<int> offsets;
    for (auto& fetch : events("fetch", {{"path", "/tmp/in.bin"}}))
        offsets.push_back(fetch["offset"].get<int>());
    // The failed upload logged fetches at 0 and 32768; its refused third one left no event. The
    // second upload starts over at 0 instead of resuming, and its last fetch, at 98304, brings the
    // remaining 1696 bytes.
    EXPECT_EQ(offsets, (std::vector<int>{0, 32768, 0, 32768, 65536, 98304}));
}

}  // namespace
}  // namespace k2test
