// kestrel2 update (see update.h).
#include "update.h"

#include <iostream>
#include <optional>

#include "conf/conf_exception.h"
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "interruption.h"
#include "platform/terminal.h"
#include "progress_bar.h"
#include "standard_output.h"
#include "update_package.h"
#include "update_report.h"
#include "update_restart.h"
#include "verified_download.h"

namespace kestrel2_tool::update {
namespace {

namespace CONF = ZK_CORE::DTC::CONF;
using CONF::Manager;
using CONF::Vars;

// How an update ended, before it is printed.
struct ending {
    outcome how;
    std::string summary;
};

// The DTC as the inspection found it.
struct dtc_view {
    std::string version;  // "epkRev"; empty when the DTC reports none
    std::string product_class;
    std::string board_revision;
};

std::string valueOr(const Vars& vars, const char* name, const char* none) {
    for (const auto& [key, value] : vars)
        if (key == name) return value;
    return none;
}

dtc_view lookAt(const std::string& url) {
    Vars vars(url);
    vars.read();
    dtc_view dtc;
    dtc.version = valueOr(vars, "epkRev", "");
    dtc.product_class = valueOr(vars, "productClass", "-");
    dtc.board_revision = valueOr(vars, "boardRev", "-");
    return dtc;
}

// A version for the document: null when there is none.
nlohmann::ordered_json orNull(const std::string& version) {
    return version.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(version);
}

std::string shown(const std::string& version) { return version.empty() ? "none" : version; }

class updater {
  public:
    updater(const options& o, report& rep) : o_(o), rep_(rep) {}

    ending run() {
        if (auto end = inspect()) return *end;
        if (auto end = stage()) return *end;
        if (auto end = install(*manager_)) return *end;
        if (auto end = restart(*manager_)) return *end;
        return confirm();
    }

  private:
    using step_end = std::optional<ending>;

    // Runs `body` as step `s`; an exception fails the update there with its reason.
    template <typename Body>
    step_end attempt(step s, Body body) {
        current_ = s;
        rep_.begin(s);
        try {
            return body();
        } catch (const CONF::Exception& e) {
            return failure(e.what(), e.code());
        } catch (const transfer_interrupted& e) {
            return interruption("interrupted: " + e.unchanged() +
                                " unchanged, the partial copy removed; nothing was installed");
        } catch (const std::exception& e) {
            return failure(e.what());
        }
    }

    // Fails the update at the current step; before the install the reason says what that left.
    ending failure(std::string reason,
                   const nlohmann::ordered_json& code = nlohmann::ordered_json()) {
        if (current_ == step::inspect) reason += "; nothing was sent";
        if (current_ == step::stage) reason += "; nothing was installed";
        rep_.failed(reason, code);
        return {outcome::failed,
                std::string("update failed at ") + stepName(current_) + ": " + reason};
    }

    ending interruption(const std::string& what) {
        rep_.interrupted(what);
        return {outcome::interrupted, what};
    }

    step_end inspect() {
        return attempt(step::inspect, [&]() -> step_end {
            package_ = readPackageFile(o_.package);
            rep_.facts["package"] = o_.package;
            rep_.facts["staged"] = Manager::stagingPath(package_.name);
            rep_.facts["declared_version"] = orNull(package_.version);
            if (!package_.version.empty() && !isVersion(package_.version))
                return failure(o_.package + " declares the version \"" + package_.version +
                               "\" in VERSION, which does not read as w.x.y.z");
            expected_ = o_.expect.empty() ? package_.version : o_.expect;
            rep_.facts["expected_version"] = orNull(expected_);
            if (o_.if_newer && expected_.empty()) {
                rep_.failed("--if-newer needs the version the update brings: " + o_.package +
                            " has no VERSION member; give --expect VERSION");
                return ending{outcome::bad_usage,
                              "--if-newer needs a version: give --expect VERSION"};
            }
            dtc_ = lookAt(o_.connection.url);
            rep_.facts["product_class"] = dtc_.product_class;
            rep_.facts["board_revision"] = dtc_.board_revision;
            rep_.facts["version_before"] = orNull(dtc_.version);
            plan_ = planInstall(dtc_.version, package_.name);
            rep_.facts["strategy"] = wayWord(plan_.way);
            const std::string why = nothingToInstall(package_, plan_);
            if (!why.empty()) return failure(why);
            rep_.done(description());
            if (o_.if_newer && !dtc_.version.empty() && atLeast(dtc_.version, expected_))
                return ending{outcome::nothing_to_do, "nothing to do: the DTC reports " +
                                                          dtc_.version + ", at or above " +
                                                          expected_};
            if (interruptionRequested())
                return interruption(
                    "interrupted before staging: nothing was sent, the DTC is "
                    "as it was");
            return {};
        });
    }

    std::string description() const {
        std::string text = dtc_.product_class + " board " + dtc_.board_revision + " at " +
                           shown(dtc_.version) + "; " + package_.name + " (" +
                           std::to_string(package_.size) + " bytes";
        text += package_.version.empty() ? ", no VERSION" : ", VERSION " + package_.version;
        text += ")";
        if (!o_.expect.empty() && !package_.version.empty() && o_.expect != package_.version)
            text += ", expecting " + o_.expect + " as asked";
        text += "; install: " + wayText(plan_.way);
        if (plan_.by_name) text += " (the DTC reports no version: chosen by the package's name)";
        return text;
    }

    step_end stage() {
        return attempt(step::stage, [&]() -> step_end {
            Manager& manager = manager_.emplace(o_.connection.url);
            ProgressBar bar(stderr, ZK_CORE::platform::isTerminal(stderr),
                            "stage " + package_.name);
            transfer_hooks hooks;
            if (bar.enabled())
                hooks.progress = [&bar](uint64_t done, uint64_t total) { bar.update(done, total); };
            hooks.interrupted = interruptionRequested;
            const download_result copy =
                verifiedDownload(manager, o_.package, package_.name, hooks);
            const bool bySum = copy.by == verified_by::checksum;
            rep_.facts["verified"] = bySum ? "checksum" : "size";
            rep_.done(copy.remote + ", " + std::to_string(copy.bytes) + " bytes, verified by " +
                      (bySum ? "checksum" : "size only (the DTC has no checksum below 1.6.0.0)"));
            if (interruptionRequested())
                return interruption(
                    "interrupted after staging: nothing was installed, the "
                    "DTC's firmware is as it was; " +
                    copy.remote + " stays staged");
            return {};
        });
    }

    step_end install(Manager& manager) {
        return attempt(step::install, [&]() -> step_end {
            const int32_t result = manager.install(package_.name.c_str());
            rep_.facts["install_result"] = result;
            if (plan_.way != install_way::installer && result == 0)
                return failure("the install ran no install command: nothing was installed");
            const std::string detail = wayText(plan_.way) + ", result " + std::to_string(result);
            // The DTC carries on with an install it was asked for: a stop waits for its end.
            if (interruptionRequested())
                return interruption("interrupted during install: the install ran to its end (" +
                                    detail +
                                    "); the DTC runs the new firmware after its next "
                                    "restart (kestrel2 restart)");
            rep_.done(detail);
            return {};
        });
    }

    step_end restart(Manager& manager) {
        return attempt(step::restart, [&]() -> step_end {
            const restart_exits exits{
                [&] {
                    const ending end = failure(
                        "the DTC did not answer within " + std::to_string(o_.timeout) +
                        " s after its restart wait; the new firmware is installed and runs once "
                        "the DTC is back");
                    return rep_.finish(end.how, end.summary);
                },
                [&] {
                    const ending end = interruption(
                        "interrupted during restart: the new firmware is installed and the DTC "
                        "was told to restart; it runs the new firmware once it is back "
                        "(kestrel2 info shows its version)");
                    return rep_.finish(end.how, end.summary);
                }};
            restartWithin(manager, std::chrono::seconds(o_.timeout), exits, stderr,
                          ZK_CORE::platform::isTerminal(stderr));
            rep_.done("the DTC is back, its clock set");
            return {};
        });
    }

    ending confirm() {
        std::string after;
        const step_end failed = attempt(step::confirm, [&]() -> step_end {
            Vars vars(o_.connection.url);
            vars.read();
            after = valueOr(vars, "epkRev", "");
            rep_.facts["version_after"] = orNull(after);
            if (!expected_.empty() && after != expected_)
                return failure("the DTC reports " + shown(after) + " after the update, expected " +
                               expected_);
            rep_.done("the DTC reports " + shown(after) + " (before: " + shown(dtc_.version) + ")");
            return {};
        });
        if (failed) return *failed;
        if (expected_.empty() && after == dtc_.version)
            return {outcome::updated, "updated: the DTC reports " + shown(after) +
                                          ", as before (the package declares no version)"};
        return {outcome::updated, "updated: " + shown(dtc_.version) + " -> " + shown(after)};
    }

    const options& o_;
    report& rep_;
    step current_ = step::inspect;
    package_file package_;
    dtc_view dtc_;
    install_plan plan_;
    std::string expected_;
    std::optional<Manager> manager_;  // from the stage on
};

}  // namespace

int run(const options& o) {
    // Ctrl-C and SIGTERM are noted and acted on between steps and chunks (see update.h).
    interruption_scope interruptions;
    report rep(o.connection.json, std::cout);
    // What the driver prints goes to standard error; standard output holds the outcome only.
    driver_output_to_error driver;
    const ending end = updater(o, rep).run();
    const int status = rep.finish(end.how, end.summary);
    if (driver.finish() || status != 0) return status;
    std::cerr << "kestrel2: the results could not all be written to standard output" << std::endl;
    return kFailed;
}

}  // namespace kestrel2_tool::update
