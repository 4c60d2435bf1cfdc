#include "sandbox/status_report.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/json.h"
#include "base/time.h"
#include "platform/environment.h"

namespace tavrin::sandbox {
namespace {

using enum StatusOutcome;

/// Of the outcomes up to `Present`, which says so in a word of its own.
constexpr std::array<std::string_view, 6> outcome_words{"not_enrolled", "not_logged_in",
                                                        "cert_expired", "session_expired",
                                                        "needs_bless",  "not_present"};

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

std::string local_time(WallTime time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  return format_rfc3339(seconds, platform::utc_offset_at(seconds));
}

Json cert_json(const std::optional<CertTimes>& cert) {
  if (!cert) return nullptr;
  Json times = Json::object();
  if (cert->valid_from) times["valid_from"] = local_time(*cert->valid_from);
  if (cert->valid_to) times["valid_to"] = local_time(*cert->valid_to);
  return times;
}

Json candidates_json(const std::vector<StatusCandidate>& candidates) {
  Json list = Json::array();
  for (const StatusCandidate& candidate : candidates) {
    list.push_back({{"container_id", candidate.container_id},
                    {"image", candidate.image},
                    {"name", candidate.name},
                    {"selector", candidate.selector},
                    {"state", candidate.state},
                    {"tavrin_created", candidate.tavrin_created}});
  }
  return list;
}

/// The words that only the outcome decides.
Json outcome_json(const StatusReport& report) {
  switch (report.outcome) {
    case NotEnrolled: return {{"config_toml", text_or_null(report.config_toml)}};
    case NotLoggedIn: return {{"cert_path", text_or_null(report.cert_path)}};
    case CertExpired:
      return {{"cert", cert_json(report.cert)}, {"cert_path", text_or_null(report.cert_path)}};
    case SessionExpired: return {{"refusal", text_or_null(report.refusal)}};
    case NeedsBless: return {{"candidates", candidates_json(report.candidates)}};
    case NotPresent: return {{"cert", cert_json(report.cert)}};
    case Present:
      return {{"can_destroy", report.can_destroy},
              {"can_start", report.can_start},
              {"can_stop", report.can_stop},
              {"candidates", candidates_json(report.candidates)},
              {"cert", cert_json(report.cert)},
              {"container_id", report.container_id.value_or("")},
              {"container_name", report.container_name.value_or("")},
              {"present", true},
              {"state", report.state}};
    case Unexpected: break;
  }
  return Json::object();
}

const Json& member(const Json& object, const char* key) {
  static const Json absent;
  if (!object.is_object()) return absent;
  const auto found = object.find(key);
  return found == object.end() ? absent : *found;
}

std::optional<std::string> text(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) return std::nullopt;
  return json_as<std::string>(value);
}

std::optional<bool> flag(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) return std::nullopt;
  return json_as<bool>(value);
}

std::optional<WallTime> time_of(const Json& object, const char* key) {
  return parse_rfc3339(text(object, key).value_or(""));
}

std::optional<CertTimes> read_cert(const Json& report) {
  const Json& cert = member(report, "cert");
  if (!cert.is_object()) return std::nullopt;
  return CertTimes{time_of(cert, "valid_from"), time_of(cert, "valid_to")};
}

std::vector<StatusCandidate> read_candidates(const Json& report) {
  const Json& entries = member(report, "candidates");
  if (!entries.is_array()) return {};
  std::vector<StatusCandidate> candidates;
  for (const Json& entry : entries) {
    const auto selector = text(entry, "selector");
    const auto name = text(entry, "name");
    const auto state = text(entry, "state");
    if (selector && name && state) {
      candidates.push_back({.selector = *selector,
                            .container_id = text(entry, "container_id").value_or(""),
                            .name = *name,
                            .state = *state,
                            .image = text(entry, "image").value_or(""),
                            .tavrin_created = flag(entry, "tavrin_created").value_or(false)});
    }
  }
  return candidates;
}

void read_outcome(const Json& value, StatusReport& report) {
  if (flag(value, "present").value_or(false)) {
    report.outcome = Present;
    return;
  }
  report.outcome_word = text(value, "outcome").value_or("no outcome");
  const auto* known = std::ranges::find(outcome_words, report.outcome_word);
  if (known != outcome_words.end()) {
    report.outcome = static_cast<StatusOutcome>(known - outcome_words.begin());
    report.outcome_word.clear();
  }
}

}  // namespace

Json status_report_json(const StatusReport& report) {
  Json object = outcome_json(report);
  object["autostart"] = report.autostart;
  object["gateway"] = report.gateway;
  if (const auto index = std::to_underlying(report.outcome);
      std::cmp_less(index, outcome_words.size())) {
    object["outcome"] = std::string(outcome_words.at(index));
  }
  if (report.outcome == NeedsBless || report.outcome == NotPresent || report.outcome == Present) {
    object["can_create"] = report.can_create.value_or(false);
    object["principal"] = report.principal.value_or("");
  }
  return object;
}

StatusReport read_status_report(const Json& value) {
  StatusReport report{.autostart = flag(value, "autostart").value_or(false),
                      .gateway = flag(value, "gateway").value_or(false),
                      .config_toml = text(value, "config_toml"),
                      .cert_path = text(value, "cert_path"),
                      .cert = read_cert(value),
                      .refusal = text(value, "refusal"),
                      .principal = text(value, "principal"),
                      .can_create = flag(value, "can_create"),
                      .candidates = read_candidates(value),
                      .container_id = text(value, "container_id"),
                      .container_name = text(value, "container_name"),
                      .state = text(value, "state").value_or(""),
                      .can_start = flag(value, "can_start").value_or(true),
                      .can_stop = flag(value, "can_stop").value_or(true),
                      .can_destroy = flag(value, "can_destroy").value_or(false)};
  read_outcome(value, report);
  return report;
}

}  // namespace tavrin::sandbox
