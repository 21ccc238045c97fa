#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "TestSupport.h"

namespace {

// Nothing a test does may reach the user's own store or log: the whole program runs with its
// data and state folders in a temporary folder, and fixtures narrow them further.
class PrivateFolders : public testing::Environment {
  public:
    void SetUp() override {
        folder_ = std::make_unique<testsupport::TemporaryFolder>();
        setenv("XDG_DATA_HOME", (*folder_ / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (*folder_ / "state").c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }

  private:
    std::unique_ptr<testsupport::TemporaryFolder> folder_;
};

[[maybe_unused]] testing::Environment* const privateFolders =
    testing::AddGlobalTestEnvironment(new PrivateFolders);

}  // namespace
