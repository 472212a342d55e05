// One window per settings location: what a second start's hand-over does with a window that
// takes the files, one that is closing, one on another display, and one that does not answer
// (a hung or stopped window: here one whose event loop does not run during the hand-over).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "ui/app_instance.h"
#include "ui_test_support.h"

namespace {

using handover = app_instance::handover;

class AppInstance : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/flenmark_instXXXXXX";
    root_ = mkdtemp(tmpl);
    std::filesystem::create_directories(root_ + "/settings");
    window_ = std::make_unique<app_instance>(root_ + "/settings", root_);
    window_->display = ":7";
    window_->on_files = [this](const std::vector<std::string>& f) { taken_.push_back(f); };
    ASSERT_TRUE(window_->Claim());
  }
  void TearDown() override {
    window_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::unique_ptr<app_instance> Second(const std::string& display) {
    auto second = std::make_unique<app_instance>(root_ + "/settings", root_);
    second->display = display;
    EXPECT_FALSE(second->Claim());
    return second;
  }
  // A second start's hand-over on its own thread while this one runs the window's events.
  handover HandOverWhileRunning(const std::string& display) {
    auto second = Second(display);
    auto result = std::async(std::launch::async, [&] { return second->HandOver({"/x/a.mkv"}); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      QCoreApplication::processEvents();
    // The confirmation may still be on its way to the window.
    QCoreApplication::processEvents();
    return result.get();
  }

  std::string root_;
  std::unique_ptr<app_instance> window_;
  std::vector<std::vector<std::string>> taken_;
};

TEST_F(AppInstance, AnsweringWindowTakesTheFilesOnce) {
  EXPECT_EQ(HandOverWhileRunning(":7"), handover::taken);
  EXPECT_EVENTUALLY(taken_.size() == std::size_t{1});
  EXPECT_EQ(taken_[0], std::vector<std::string>{"/x/a.mkv"});
}

TEST_F(AppInstance, ClosingWindowOrOneOnAnotherDisplayTakesNothing) {
  EXPECT_EQ(HandOverWhileRunning(":8"), handover::other_display);
  window_->accepting = [] { return false; };
  EXPECT_EQ(HandOverWhileRunning(":7"), handover::closing);
  QCoreApplication::processEvents();
  EXPECT_TRUE(taken_.empty());
}

TEST_F(AppInstance, AHandOverGivenUpIsNeverDeliveredLater) {
  // The window's event loop does not run: the start hears nothing and gives up.
  auto second = Second(":7");
  EXPECT_EQ(second->HandOver({"/x/a.mkv"}, 300), handover::no_answer);
  second.reset();
  // The window wakes up, reads the hand-over, finds its sender gone and drops it.
  EXPECT_EVENTUALLY(window_->Abandoned() == 1);
  EXPECT_TRUE(taken_.empty());
  // A later start is served as ever.
  EXPECT_EQ(HandOverWhileRunning(":7"), handover::taken);
  EXPECT_EVENTUALLY(taken_.size() == std::size_t{1});
}

}  // namespace
