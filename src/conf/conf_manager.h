// CONF::Manager: maintenance of a DTC - restart and clock, file transfer to and from its staging
// directory "/tmp/", checksum, firmware install and the FPGA. Holds a reference on the shared
// configuration connection for its life; operations that need the DTC's firmware version or
// error text make a CONF::Vars of their own. One thread; operations block until done.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ZK_CORE::DTC::CONF {

class Vars;

class Manager {
  public:
    // Called after every chunk of a transfer: bytes done, bytes in all (0 when not known).
    using Progress = std::function<void(uint64_t done, uint64_t total)>;

    // Opens (or shares) the configuration connection on `url`; its errors propagate.
    explicit Manager(const std::string& url);
    virtual ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Restarts the DTC, waits out its quiet period, reconnects and sets its clock.
    virtual void restart();
    // The DTC's checksum of the file at `path` (not mapped to the staging directory).
    virtual uint32_t checksum(const char* path);
    // Copies a host file to the DTC's staging directory as stagingPath(remoteName).
    virtual void download(const char* localPath, const char* remoteName);
    // Copies stagingPath(remoteName) from the DTC to a host file.
    virtual void upload(const char* localPath, const char* remoteName);
    // Installs a staged firmware package; answers the DTC's result or the commands run.
    virtual int32_t install(const char* packageName);
    virtual void removeFile(const char* name);
    virtual void programFpga(const char* imageName, bool force);
    virtual uint16_t readFpga(uint32_t address);
    virtual void writeFpga(uint32_t address, uint16_t value);

    // Reports transfer progress of download and upload; it does not change what is sent.
    void setProgress(Progress progress) { progress_ = std::move(progress); }

    const std::string& url() const { return url_; }

    // "/tmp/" and the last component of `name` ("\" and "/" both separate).
    static std::string stagingPath(const std::string& name);
    // `word` quoted so that a POSIX shell reads it as one literal word.
    static std::string shellWord(const std::string& word);
    // Runs a shell command on the DTC of `vars` and answers its output. Throws code 4 or 14.
    static std::string runCommand(Vars& vars, const char* command);
    // Sends a shell command without waiting for it. Throws code 4.
    void runDetached(const char* command);
    // Sleeps until n + 1 seconds of the calendar clock have begun.
    static void waitSeconds(uint32_t seconds);
    // The host's local time as the DTC's clock variable takes it: "2024/03/07 09:05:01".
    static std::string clockText();

  private:
    // The DTC's firmware version, preset to "1.4.0.5"; reads `vars` first.
    static std::string firmwareVersion(Vars& vars);
    void setClock(Vars& vars);

    std::string url_;
    Progress progress_;
};

}  // namespace ZK_CORE::DTC::CONF
