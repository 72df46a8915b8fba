// Linked into every test binary: each case runs inside its own EnvironmentGuard, so whatever
// environment variables a case or its fixture sets are put back before the next case starts.
#include <memory>

#include <gtest/gtest.h>

#include "support/environment_guard.h"

namespace {

class EnvironmentListener : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override {
        guard_ = std::make_unique<k2test::EnvironmentGuard>();
    }
    void OnTestEnd(const testing::TestInfo&) override { guard_.reset(); }

  private:
    std::unique_ptr<k2test::EnvironmentGuard> guard_;
};

const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentListener);
    return true;
}();

}  // namespace
