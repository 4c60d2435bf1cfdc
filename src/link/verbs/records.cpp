#include "link/verbs/records.h"

#include <algorithm>
#include <span>

namespace tavrin::link {
namespace {

/// How one field of a record is read, whichever form the record takes.
template <typename Record>
struct Field {
  std::string_view key;
  bool required;
  void (*read)(Record&, const Json&);
};

template <typename Record>
Record read_object(const Json& object, std::span<const Field<Record>> fields) {
  Record record{};
  std::vector<bool> seen(fields.size());
  for (const auto& [key, member] : object.items()) {
    const auto field = std::ranges::find(fields, key, &Field<Record>::key);
    if (field == fields.end()) continue;
    field->read(record, member);
    seen[field - fields.begin()] = true;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i])
      throw Error(fmt::format("missing field `{}`", fields[i].key));
  }
  return record;
}

template <typename Record>
Record read_array(const Json& array, std::span<const Field<Record>> fields) {
  if (array.size() > fields.size()) throw Error("too many elements");
  Record record{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i < array.size()) {
      fields[i].read(record, array[i]);
    } else if (fields[i].required) {
      throw Error(fmt::format("missing field `{}`", fields[i].key));
    }
  }
  return record;
}

template <typename Record, std::size_t size>
Record read_record(const Json& value, const std::array<Field<Record>, size>& fields) {
  if (value.is_object()) return read_object<Record>(value, fields);
  if (value.is_array()) return read_array<Record>(value, fields);
  throw_json_type_error(value, "an object or an array");
}

std::string text(const Json& value) { return json_as<std::string>(value); }

std::optional<std::string> optional_text(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return text(value);
}

Labels text_map(const Json& value) {
  if (!value.is_object()) throw_json_type_error(value, "an object");
  Labels map;
  for (const auto& [key, member] : value.items()) map.emplace(key, text(member));
  return map;
}

std::vector<std::string> texts(const Json& value) {
  return json_as<std::vector<std::string>>(value);
}

constexpr std::array<Field<ListContainer>, 6> list_container_fields{{
    {"id", true, [](ListContainer& r, const Json& v) { r.id = text(v); }},
    {"names", true, [](ListContainer& r, const Json& v) { r.names = text(v); }},
    {"image", true, [](ListContainer& r, const Json& v) { r.image = text(v); }},
    {"state", true, [](ListContainer& r, const Json& v) { r.state = text(v); }},
    {"status", true, [](ListContainer& r, const Json& v) { r.status = text(v); }},
    {"labels", false, [](ListContainer& r, const Json& v) { r.labels = text_map(v); }},
}};

constexpr std::array<Field<LifecycleSingle>, 3> lifecycle_single_fields{{
    {"container_id", true, [](LifecycleSingle& r, const Json& v) { r.container_id = text(v); }},
    {"name", true, [](LifecycleSingle& r, const Json& v) { r.name = text(v); }},
    {"outcome", true, [](LifecycleSingle& r, const Json& v) { r.outcome = text(v); }},
}};

constexpr std::array<Field<UpFilteredConfig>, 4> filtered_config_fields{{
    {"sha256", true, [](UpFilteredConfig& r, const Json& v) { r.sha256 = text(v); }},
    {"compose_sha256", false,
     [](UpFilteredConfig& r, const Json& v) { r.compose_sha256 = optional_text(v); }},
    {"stripped", true, [](UpFilteredConfig& r, const Json& v) { r.stripped = texts(v); }},
    {"warnings", true, [](UpFilteredConfig& r, const Json& v) { r.warnings = texts(v); }},
}};

constexpr std::array<Field<UpResult>, 8> up_result_fields{{
    {"container_id", true, [](UpResult& r, const Json& v) { r.container_id = text(v); }},
    {"container_name", true, [](UpResult& r, const Json& v) { r.container_name = text(v); }},
    {"image", false, [](UpResult& r, const Json& v) { r.image = optional_text(v); }},
    {"labels", true, [](UpResult& r, const Json& v) { r.labels = text_map(v); }},
    {"annotations", true, [](UpResult& r, const Json& v) { r.annotations = text_map(v); }},
    {"workspace_folder", false,
     [](UpResult& r, const Json& v) { r.workspace_folder = optional_text(v); }},
    {"filtered_config", true,
     [](UpResult& r, const Json& v) { r.filtered_config = up_filtered_config_from_value(v); }},
    {"compose", false,
     [](UpResult& r, const Json& v) {
       if (!v.is_null()) r.compose = v;
     }},
}};

}  // namespace

ListContainer list_container_from_value(const Json& value) {
  return read_record(value, list_container_fields);
}

std::vector<ListContainer> visit_list_container_elements(const Json& elements) {
  if (!elements.is_array()) throw_json_type_error(elements, "an array");
  std::vector<ListContainer> records;
  records.reserve(elements.size());
  for (const Json& element : elements) records.push_back(list_container_from_value(element));
  return records;
}

LifecycleSingle lifecycle_single_from_value(const Json& value) {
  return read_record(value, lifecycle_single_fields);
}

UpFilteredConfig up_filtered_config_from_value(const Json& value) {
  return read_record(value, filtered_config_fields);
}

UpResult up_result_from_value(const Json& value) { return read_record(value, up_result_fields); }

}  // namespace tavrin::link
