// CONF::Manager: maintenance of a DTC - restart and clock, file transfer to and from its staging
// directory "/tmp/", checksum, firmware install and the FPGA. Holds a reference on the shared
// configuration connection for its life; operations that need the DTC's firmware version or
// error text make a CONF::Vars of their own. Its waits and pauses and the clock it gives the DTC
// take their time from the Env in place (platform::env()). One thread; operations block until
// done.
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
    // Where a restart is, in order: the restart was sent; the quiet period runs (once at its
    // start and once a second, with the seconds left); with no quiet period, the wait for the DTC
    // to stop answering, and when it did (down) or did not within the bound (downNotSeen); the
    // reconnect; the clock set (the DTC is back).
    enum class RestartPhase {
        sent,
        quiet,
        waitingForDown,
        down,
        downNotSeen,
        reconnecting,
        clockSet
    };
    using RestartProgress = std::function<void(RestartPhase phase, uint32_t secondsLeft)>;
    // How long a restart with no quiet period waits for the DTC to stop answering before it goes
    // on to the reconnect, and how often it asks meanwhile.
    static constexpr uint32_t kDownBoundMs = 10000;
    static constexpr uint32_t kDownPollMs = 100;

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
    // Reports where a restart is; it does not change what is done.
    void setRestartProgress(RestartProgress progress) { restartProgress_ = std::move(progress); }

    const std::string& url() const { return url_; }

    // "/tmp/" and the last component of `name` ("\" and "/" both separate).
    static std::string stagingPath(const std::string& name);
    // `word` quoted so that a POSIX shell reads it as one literal word.
    static std::string shellWord(const std::string& word);
    // Runs a shell command on the DTC of `vars` and answers its output. Throws code 4 or 14.
    static std::string runCommand(Vars& vars, const char* command);
    // Sends a shell command without waiting for it. Throws code 4.
    void runDetached(const char* command);
    // Sleeps until n + 1 seconds of the Env's wall clock have begun.
    static void waitSeconds(uint32_t seconds);
    // The Env's local time as the DTC's clock variable takes it: "2024/03/07 09:05:01".
    static std::string clockText();

  private:
    // The DTC's firmware version, preset to "1.4.0.5"; reads `vars` first.
    static std::string firmwareVersion(Vars& vars);
    void setClock(Vars& vars);
    void report(RestartPhase phase, uint32_t secondsLeft = 0) const;
    // Waits out the quiet period, reporting the seconds left as they change.
    void waitQuietPeriod(uint32_t seconds) const;
    // Asks every kDownPollMs until the DTC stops answering, for at most kDownBoundMs.
    void waitUntilDown() const;

    std::string url_;
    Progress progress_;
    RestartProgress restartProgress_;
};

}  // namespace ZK_CORE::DTC::CONF
