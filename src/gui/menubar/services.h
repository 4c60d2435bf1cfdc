#pragma once

#include <map>

#include "base/secret.h"
#include "gui/menubar/backoff.h"
#include "gui/menubar/host.h"
#include "gui/menubar/model.h"

namespace tavrin::gui {

/// The bridge and the share. A restart that is due brings a probe, and only a probe that finds the
/// sandbox running starts them.
class Services {
 public:
  explicit Services(Host& host) : host_(host) {}

  void start_missing();

  /// Also removes the drive, and forgets the password and all history.
  void stop();

  /// True if the bridge has reported that its link is up.
  bool on_event(const RunnerEvent& event);
  void on_probe_result(bool failed);

  /// The next failure counts as the first.
  void forget_failures() { records_.clear(); }
  void forget_link() { link_ = LinkState::Unreported; }

  bool restart_is_due() const;
  bool is_recovering() const;
  void unschedule_restarts();

  LinkState link() const { return runs_.contains(RunnerOp::Bridge) ? link_ : LinkState::Down; }

  /// Empty until the share has been started, and until it is ready.
  const Secret& share_password() const { return share_password_; }
  const std::string& share_user() const { return share_user_; }

 private:
  struct ServiceRecord {
    Backoff restart;
    std::optional<WallTime> started_at;
    bool exit_counted = false;
  };

  void start(RunnerOp op, std::vector<std::string> args);
  bool read_link_report(std::string_view line);
  void read_ready_line(std::string_view line);
  void on_exit(RunnerOp op, std::optional<int> code);
  void schedule_restart(RunnerOp op, std::string_view cause, std::optional<int> code);

  Host& host_;
  std::map<RunnerOp, RunId> runs_;
  std::map<RunnerOp, ServiceRecord> records_;
  LinkState link_ = LinkState::Unreported;
  Secret share_password_;
  std::string share_user_;
};

}  // namespace tavrin::gui
