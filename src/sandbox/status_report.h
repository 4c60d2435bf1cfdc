#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/time.h"

// What `status` tells the tray: the one object that `--json` prints, which scripts may read too, so
// its words stay as they are, and the line on stderr that says why a gateway got no bearer. The
// command writes them and the tray reads them through this one module.
namespace tavrin::sandbox {

/// How the warning begins that no bearer could be had for a gateway. The tray shows the line that
/// says it as the reason that `status` failed, ahead of any other.
inline constexpr std::string_view unresolved_bearer_warning =
    "gateway access-token resolution failed";

enum class StatusOutcome {
  NotEnrolled,
  NotLoggedIn,
  CertExpired,
  SessionExpired,
  NeedsBless,
  NotPresent,
  Present,
  Unexpected,  ///< Only read: an outcome that no writer gives, or none.
};

struct StatusCandidate {
  std::string selector;
  std::string container_id;
  std::string name;
  std::string state;
  std::string image;
  bool tavrin_created = false;

  bool operator==(const StatusCandidate&) const = default;
};

/// As the report gives them, with the local offset. A reader leaves out what it cannot parse.
struct CertTimes {
  std::optional<WallTime> valid_from;  ///< Written to the second.
  std::optional<WallTime> valid_to;

  bool operator==(const CertTimes&) const = default;
};

/// Each member is a word of the report. Which are written depends on the outcome: a missing file or
/// certificate is written as null where its outcome names one.
struct StatusReport {
  StatusOutcome outcome = StatusOutcome::Unexpected;
  std::string outcome_word;  ///< Only read: the word of an `Unexpected` outcome, or "no outcome".
  bool autostart = false;
  bool gateway = false;

  std::optional<std::string> config_toml;  ///< Not enrolled: where it should be.
  std::optional<std::string> cert_path;    ///< Not logged in, or expired.
  std::optional<CertTimes> cert;
  std::optional<std::string> refusal;  ///< Session expired: what the gateway said.

  // Once a session is open.
  std::optional<std::string> principal;
  std::optional<bool> can_create;  ///< A reader takes its absence as "not a gateway".
  std::vector<StatusCandidate> candidates;

  // With a container.
  std::optional<std::string> container_id;
  std::optional<std::string> container_name;
  std::string state;
  bool can_start = true;
  bool can_stop = true;
  bool can_destroy = false;

  bool operator==(const StatusReport&) const = default;
};

Json status_report_json(const StatusReport& report);

/// Takes any value: a member of the wrong type counts as absent, and an absent one has its default.
StatusReport read_status_report(const Json& value);

}  // namespace tavrin::sandbox
